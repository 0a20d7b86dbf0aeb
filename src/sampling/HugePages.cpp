#include "sampling/HugePages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pulsewave {

namespace {
// NumPy's threshold: below it the pages are few and often reused from the heap anyway.
constexpr std::size_t kHugeAdviceBytes = std::size_t{4} << 20;
constexpr std::uintptr_t kPage = 4096;
}  // namespace

void adviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kHugeAdviceBytes || data == nullptr) return;
    // madvise takes whole pages: the part of the buffer from its first page boundary on.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace pulsewave
