#pragma once

#include <cstddef>
#include <vector>

namespace pulsewave {

// Asks the kernel to back a large buffer that nothing has touched yet with huge pages, so that
// its first write faults once per 2 MiB instead of once per 4 KiB. NumPy does the same for its
// arrays; without it a long decode spends most of its time in page faults. A hint only: it
// does nothing for small buffers or where the system has no such pages.
void adviseHugePages(void* data, std::size_t bytes);

// Room for `count` samples in an empty vector, advised before anything is written to it.
template <class Vector>
void reserveSamples(Vector& v, std::size_t count) {
    v.reserve(count);
    adviseHugePages(v.data(), count * sizeof(typename Vector::value_type));
}

}  // namespace pulsewave
