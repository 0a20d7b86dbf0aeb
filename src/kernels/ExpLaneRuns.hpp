#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/GaussianLanes.hpp"
#include "kernels/GaussianRun.hpp"
#include "kernels/LaneStores.hpp"

#if PULSEWAVE_GAUSSIAN_LANES

namespace pulsewave {

// Lane numbers are exact doubles below 2^53, as the formula's conversion is.
inline bool lanesTake(std::uint64_t count) { return count < (std::uint64_t{1} << 53); }

// exact(i)'s floats for the samples i = first + j, j in the bit mask `unproven`.
template <class Exact>
void putUnproven(const Exact& exact, unsigned unproven, std::uint64_t first, float* out,
                 std::size_t stride) {
    for (; unproven != 0; unproven &= unproven - 1) {
        const std::uint64_t i = first + static_cast<unsigned>(__builtin_ctz(unproven));
        out[i * stride] = static_cast<float>(exact(i));
    }
}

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
            putUnproven(exact, present & ~proven, b + j, out, stride);
        }
    }
}

// runExpLanes over four AVX2 lanes, `lanes` giving __m256d vectors; the exp is expLanesAvx2,
// within the same kExpLanesError, so the margins of the eight lanes hold for four.
template <class Lanes, class Exact>
[[gnu::target("avx2,fma")]] void runExpLanesNarrow(const Lanes& lanes, Exact exact,
                                                   std::uint64_t count, float* out,
                                                   std::size_t stride, long long margin,
                                                   double lowest) {
    constexpr std::uint64_t kBlock = 64;
    constexpr unsigned kNarrow = 4;
    alignas(32) double a[kBlock];
    alignas(32) double e[kBlock];
    __m256d index = _mm256_setr_pd(0, 1, 2, 3);
    for (std::uint64_t b = 0; b < count; b += kBlock) {
        const std::uint64_t n = std::min(kBlock, count - b);
        for (std::uint64_t j = 0; j < n; j += kNarrow) {
            _mm256_store_pd(a + j, lanes.argument(index));
            index = _mm256_add_pd(index, _mm256_set1_pd(kNarrow));
        }
        expLanesAvx2(a, e, n);
        for (std::uint64_t j = 0; j < n; j += kNarrow) {
            const __m256d arg = _mm256_load_pd(a + j);
            const unsigned present = presentLanes(b + j, count, kNarrow);
            const __m256d above = _mm256_cmp_pd(arg, _mm256_set1_pd(lowest), _CMP_GE_OQ);
            const unsigned proven = storeProvenNarrow(arg, lanes.value(_mm256_load_pd(e + j), arg),
                                                      present, b + j, out, stride, margin) &
                                    static_cast<unsigned>(_mm256_movemask_pd(above));
            putUnproven(exact, present & ~proven, b + j, out, stride);
        }
    }
}

// The sign bit of every lane.
[[gnu::target("avx512f")]] inline __m512i signBits() {
    return _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
}

[[gnu::target("avx2")]] inline __m256d signBitsNarrow() { return _mm256_set1_pd(-0.0); }

}  // namespace pulsewave

#endif
