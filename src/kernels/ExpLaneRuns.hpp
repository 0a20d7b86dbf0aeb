#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/GaussianLanes.hpp"
#include "kernels/GaussianRun.hpp"
#include "kernels/LaneStores.hpp"

namespace pulsewave {

// Whether the CPU runs the lanes' exp (the Gaussian's AVX-512 path).
inline bool expLanesSupported() { return gaussianPathSupported(GaussianPath::Avx512); }

}  // namespace pulsewave

#if PULSEWAVE_GAUSSIAN_LANES

namespace pulsewave {

// A formula value(exp(argument(i))) over AVX-512 lanes, a block of arguments ahead of their
// exps. `lanes.argument(index)` gives the exp's arguments for the sample numbers in `index`
// by the formula's own operations, `lanes.value(e, arg)` the formula's value from the exp and its
// argument. A lane is taken where its float is proven (storeProvenWide with `margin`, arguments
// from `lowest` up), else the sample is exact(i), the formula itself.
template <class Lanes, class Exact>
[[gnu::target("avx512f")]] void runExpLanes(const Lanes& lanes, Exact exact, std::uint64_t count,
                                            float* out, std::size_t stride, long long margin,
                                            double lowest) {
    constexpr std::uint64_t kBlock = 64;
    constexpr unsigned kWide = 8;
    alignas(64) double a[kBlock];
    alignas(64) double e[kBlock];
    __m512d index = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::uint64_t b = 0; b < count; b += kBlock) {
        const std::uint64_t n = std::min(kBlock, count - b);
        for (std::uint64_t j = 0; j < n; j += kWide) {
            _mm512_store_pd(a + j, lanes.argument(index));
            index = _mm512_add_pd(index, _mm512_set1_pd(kWide));
        }
        expLanesAvx512(a, e, n);
        for (std::uint64_t j = 0; j < n; j += kWide) {
            const __m512d arg = _mm512_load_pd(a + j);
            const unsigned present = presentLanes(b + j, count, kWide);
            const unsigned proven = storeProvenWide(arg, lanes.value(_mm512_load_pd(e + j), arg),
                                                    present, b + j, out, stride, margin) &
                                    _mm512_cmp_pd_mask(arg, _mm512_set1_pd(lowest), _CMP_GE_OQ);
            for (unsigned unproven = present & ~proven; unproven != 0; unproven &= unproven - 1) {
                const std::uint64_t i = b + j + static_cast<unsigned>(__builtin_ctz(unproven));
                out[i * stride] = static_cast<float>(exact(i));
            }
        }
    }
}

// The sign bit of every lane.
[[gnu::target("avx512f")]] inline __m512i signBits() {
    return _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
}

}  // namespace pulsewave

#endif
