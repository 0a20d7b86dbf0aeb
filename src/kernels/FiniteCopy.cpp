#include "kernels/FiniteCopy.hpp"

#include <algorithm>
#include <cmath>

namespace pulsewave {

namespace {

constexpr std::size_t kLanes = 8;

// A block is checked with x - x, which is +0 for every finite x and NaN otherwise, summed in
// lanes that vectorise; only a block whose sum is NaN is searched for the first such value.
template <class Out>
[[gnu::always_inline]] inline std::size_t copyChecked(const double* src, std::size_t n, Out* out) {
    constexpr std::size_t kBlock = 2048;
    for (std::size_t b = 0; b < n; b += kBlock) {
        const std::size_t m = std::min(kBlock, n - b);
        const double* s = src + b;
        Out* d = out + b;
        double lanes[kLanes] = {};
        std::size_t k = 0;
        for (; k + kLanes <= m; k += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) {
                d[k + l] = static_cast<Out>(s[k + l]);
                lanes[l] += s[k + l] - s[k + l];
            }
        for (; k < m; ++k) {
            d[k] = static_cast<Out>(s[k]);
            lanes[0] += s[k] - s[k];
        }
        double probe = 0.0;
        for (const double v : lanes) probe += v;
        if (std::isnan(probe))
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
