#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "sampling/HugePages.hpp"

namespace pulsewave {

// Bytes as a graph's records are written: each field is stored straight into the string's
// room, which grows by doubling, instead of appended through a call per record (a million
// small appends cost more than the records). take() trims it to what was written.
class ByteSink {
public:
    void put(const void* data, std::size_t n) {
        if (n == 0) return;  // an empty run's data may be null, which memcpy does not take
        if (bytes.size() - used < n) grow(used + n);
        std::memcpy(&bytes[used], data, n);
        used += n;
    }
    // Room for `total` bytes in all, in one allocation.
    void reserve(std::size_t total) {
        if (total > bytes.size()) grow(total);
    }
    std::size_t size() const { return used; }
    // Overwrites bytes already written, from `pos` on.
    void overwrite(std::size_t pos, const void* data, std::size_t n) {
        std::memcpy(&bytes[pos], data, n);
    }
    std::string take() {
        bytes.resize(used);
        return std::move(bytes);
    }

private:
    // New room is fresh memory: advised before the fill touches it, as a long decode's output.
    void grow(std::size_t total) {
        const std::size_t size = std::max(total, 2 * bytes.size());
        bytes.reserve(size);
        adviseHugePages(bytes.data(), size);
        bytes.resize(size);
    }

    std::string bytes;
    std::size_t used = 0;
};

}  // namespace pulsewave
