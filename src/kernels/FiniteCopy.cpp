#include "kernels/FiniteCopy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/SameBits.hpp"

namespace pulsewave {

namespace {

constexpr std::size_t kLanes = 8;

// A block is checked with x - x, which is +0 (no bit set) for every finite x and NaN
// otherwise, its bits or-ed in lanes that vectorise (an or takes a cycle, where a sum's chain
// would set the pace); only a block with a bit set is searched for the first such value.
template <class Out>
[[gnu::always_inline]] inline std::size_t copyChecked(const double* src, std::size_t n, Out* out) {
    constexpr std::size_t kBlock = 2048;
    for (std::size_t b = 0; b < n; b += kBlock) {
        const std::size_t m = std::min(kBlock, n - b);
        const double* s = src + b;
        Out* d = out + b;
        std::uint64_t lanes[kLanes] = {};
        std::size_t k = 0;
        for (; k + kLanes <= m; k += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) {
                d[k + l] = static_cast<Out>(s[k + l]);
                lanes[l] |= bitsOf<std::uint64_t>(s[k + l] - s[k + l]);
            }
        for (; k < m; ++k) {
            d[k] = static_cast<Out>(s[k]);
            lanes[0] |= bitsOf<std::uint64_t>(s[k] - s[k]);
        }
        std::uint64_t probe = 0;
        for (const std::uint64_t v : lanes) probe |= v;
        if (probe != 0)
            for (k = 0; k < m; ++k)
                if (!std::isfinite(s[k])) return b + k;
    }
    return n;
}

// The same IEEE operations in every clone; the wider ones check and round more lanes at once.
[[gnu::target_clones("avx512f", "avx2", "default")]] std::size_t toDoubles(const double* src,
                                                                           std::size_t n,
                                                                           double* out) {
    return copyChecked(src, n, out);
}

[[gnu::target_clones("avx512f", "avx2", "default")]] std::size_t toFloats(const double* src,
                                                                          std::size_t n,
                                                                          float* out) {
    return copyChecked(src, n, out);
}

}  // namespace

std::size_t copyFinite(const double* src, std::size_t n, double* out) {
    return toDoubles(src, n, out);
}

std::size_t copyFinite(const double* src, std::size_t n, float* out) {
    return toFloats(src, n, out);
}

}  // namespace pulsewave
