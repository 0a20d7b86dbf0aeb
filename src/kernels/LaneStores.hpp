#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/ExpRecurrence.hpp"
#include "kernels/GaussianLanes.hpp"

#if PULSEWAVE_GAUSSIAN_LANES

#include <immintrin.h>

namespace pulsewave {

// A double rounds to float at its low 29 mantissa bits; it lies on a rounding midpoint when
// those bits are 2^28.
constexpr long long kFloatMidpoint = 1LL << 28;
constexpr long long kBelowFloatUlp = (1LL << 29) - 1;

// All-ones lanes where v lies farther than `margin` ulps of double from a rounding midpoint.
[[gnu::target("avx2")]] inline __m256i farFromMidpoint(__m256d v, long long margin) {
    const __m256i low =
        _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x(kBelowFloatUlp));
    const __m256i fromMidpoint = _mm256_sub_epi64(low, _mm256_set1_epi64x(kFloatMidpoint));
    return _mm256_or_si256(_mm256_cmpgt_epi64(fromMidpoint, _mm256_set1_epi64x(margin)),
                           _mm256_cmpgt_epi64(_mm256_set1_epi64x(-margin), fromMidpoint));
}

// farFromMidpoint over eight lanes, as a bit mask.
[[gnu::target("avx512f")]] inline __mmask8 farFromMidpointWide(__m512d v, long long margin) {
    // The maskz_ form with every lane set: the plain one trips GCC 12's maybe-uninitialized.
    const __m512i low = _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(kBelowFloatUlp));
    const __m512i fromMidpoint =
        _mm512_maskz_abs_epi64(0xff, _mm512_sub_epi64(low, _mm512_set1_epi64(kFloatMidpoint)));
    return _mm512_cmpgt_epi64_mask(fromMidpoint, _mm512_set1_epi64(margin));
}

// Where the vector kernels put their floats: out[(i + j) * stride] for the present lanes j.

// Lanes i .. i + lanes - 1 that exist below count, as a bit mask.
inline unsigned presentLanes(std::uint64_t i, std::uint64_t count, unsigned lanes) {
    const auto n = static_cast<unsigned>(std::min<std::uint64_t>(lanes, count - i));
    return (1U << n) - 1;
}

// Any stride, through a buffer: the present lanes only.
inline void putStrided(const float* lanes, unsigned present, std::uint64_t i, float* out,
                       std::size_t stride) {
    for (unsigned j = 0; present >> j & 1U; ++j) out[(i + j) * stride] = lanes[j];
}

// Stores the present lanes; a masked store only for a run's last, short vector (slow on some
// CPUs).
[[gnu::target("avx512f")]] inline void storeWide(__m256 lanes, unsigned present, std::uint64_t i,
                                                 float* out, std::size_t stride) {
    const __m512 wide = _mm512_castps256_ps512(lanes);
    if (stride == 1 && present == 0xffU) {
        _mm256_storeu_ps(out + i, lanes);
    } else if (stride == 1) {
        _mm512_mask_storeu_ps(out + i, static_cast<__mmask16>(present), wide);
    } else if (stride == 2) {
        // A complex shape's real parts: the imaginary ones are left as they are.
        const __m512i pairs = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
        const auto n = static_cast<unsigned>(__builtin_popcount(present));
        const auto even = static_cast<__mmask16>(0x5555U & ((1U << (2 * n)) - 1));
        _mm512_mask_storeu_ps(out + 2 * i, even, _mm512_maskz_permutexvar_ps(even, pairs, wide));
    } else {
        alignas(32) float buffer[8];
        _mm256_store_ps(buffer, lanes);
        putStrided(buffer, present, i, out, stride);
    }
}

[[gnu::target("avx2")]] inline void storeNarrow(__m128 lanes, unsigned present, std::uint64_t i,
                                                float* out, std::size_t stride) {
    if (stride == 1 && present == 0xfU) {
        _mm_storeu_ps(out + i, lanes);
        return;
    }
    alignas(16) float buffer[4];
    _mm_store_ps(buffer, lanes);
    putStrided(buffer, present, i, out, stride);
}

// The lanes whose float is proven to be the formula's: the exp's argument `arg` inside the
// lanes' range and v farther than `margin` double ulps from a float rounding midpoint.
[[gnu::target("avx512f")]] inline __mmask8 provenLanesWide(__m512d arg, __m512d v,
                                                           long long margin) {
    const __mmask8 inRange = _mm512_cmp_pd_mask(arg, _mm512_set1_pd(kExpLanesLowest), _CMP_GE_OQ) &
                             _mm512_cmp_pd_mask(arg, _mm512_set1_pd(kExpLanesHighest), _CMP_LE_OQ);
    return inRange & farFromMidpointWide(v, margin);
}

// Stores float(v) for the present lanes of samples i ..; returns those provenLanesWide
// proves. The caller puts the others.
[[gnu::target("avx512f")]] inline unsigned storeProvenWide(__m512d arg, __m512d v, unsigned present,
                                                           std::uint64_t i, float* out,
                                                           std::size_t stride, long long margin) {
    storeWide(_mm512_maskz_cvtpd_ps(0xff, v), present, i, out, stride);
    return present & provenLanesWide(arg, v, margin);
}

// provenLanesWide over four lanes, as a bit mask.
[[gnu::target("avx2")]] inline unsigned provenLanesNarrow(__m256d arg, __m256d v,
                                                          long long margin) {
    const __m256d inRange =
        _mm256_and_pd(_mm256_cmp_pd(arg, _mm256_set1_pd(kExpLanesLowest), _CMP_GE_OQ),
                      _mm256_cmp_pd(arg, _mm256_set1_pd(kExpLanesHighest), _CMP_LE_OQ));
    const __m256d far = _mm256_castsi256_pd(farFromMidpoint(v, margin));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_and_pd(inRange, far)));
}

// storeProvenWide over four lanes.
[[gnu::target("avx2")]] inline unsigned storeProvenNarrow(__m256d arg, __m256d v, unsigned present,
                                                          std::uint64_t i, float* out,
                                                          std::size_t stride, long long margin) {
    storeNarrow(_mm256_cvtpd_ps(v), present, i, out, stride);
    return present & provenLanesNarrow(arg, v, margin);
}

// The lanes of chained exps (within ExpRecurrence's 2^-36 of the exact ones) whose float is
// proven: ExpRecurrence::roundsLikeExact, a normal float's range and the chains' margin from
// a rounding midpoint, over eight lanes and over four.
constexpr double kChainSmallest = 0x1p-125;
constexpr double kChainLargest = 0x1p127;

[[gnu::target("avx512f")]] inline __mmask8 chainProvenWide(__m512d v) {
    const __mmask8 normal = _mm512_cmp_pd_mask(v, _mm512_set1_pd(kChainSmallest), _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(v, _mm512_set1_pd(kChainLargest), _CMP_LT_OQ);
    return normal & farFromMidpointWide(v, ExpRecurrence::kMargin);
}

[[gnu::target("avx2")]] inline unsigned chainProvenNarrow(__m256d v) {
    const __m256d normal =
        _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(kChainSmallest), _CMP_GE_OQ),
                      _mm256_cmp_pd(v, _mm256_set1_pd(kChainLargest), _CMP_LT_OQ));
    const __m256i far = farFromMidpoint(v, ExpRecurrence::kMargin);
    return static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_and_pd(normal, _mm256_castsi256_pd(far))));
}

// std::exp's floats of the formula for the lanes in `unproven`, samples i + j. Rarely
// reached: kept out of line, so that the vector loops around it stay small.
[[gnu::noinline, gnu::cold]] inline void putFormula(const GaussianFormula& f, std::uint64_t i,
                                                    unsigned unproven, float* out,
                                                    std::size_t stride) {
    for (; unproven != 0; unproven &= unproven - 1) {
        const auto j = static_cast<unsigned>(__builtin_ctz(unproven));
        out[(i + j) * stride] = static_cast<float>(f.exact(i + j));
    }
}

}  // namespace pulsewave

#endif
