#include "kernels/GridLanes.hpp"

#include "common/Constants.hpp"
#include "kernels/GaussianLanes.hpp"

#if PULSEWAVE_GAUSSIAN_LANES
#include <immintrin.h>
#endif

namespace pulsewave {

#if PULSEWAVE_GAUSSIAN_LANES

namespace {

[[gnu::target("avx512f,avx512dq")]] std::size_t placeWide(double start, const double* at,
                                                          std::size_t n, std::int64_t perSample,
                                                          double maxQuanta, std::int64_t* k,
                                                          std::int64_t* r) {
    const __m512d first = _mm512_set1_pd(start);
    const __m512d quantum = _mm512_set1_pd(kTimeQuantum);
    const __m512d limit = _mm512_set1_pd(maxQuanta);
    // Below 2^52 a count of quanta is a double exactly, and the truncation of its rounded
    // quotient by a whole divisor is the integer division's: a quotient short of a whole m
    // (by one over the divisor at least) rounds up to m only where m - 1 times the divisor
    // reaches 2^52.
    const __m512d exact = _mm512_set1_pd(0x1p52);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d minusHalf = _mm512_set1_pd(-0.5);
    const __m512d perSampleWide = _mm512_set1_pd(static_cast<double>(perSample));
    const __m512i divisor = _mm512_set1_epi64(perSample);
    const __m512i one = _mm512_set1_epi64(1);
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m512d t = _mm512_add_pd(first, _mm512_loadu_pd(at + j));
        const __m512d q = _mm512_div_pd(t, quantum);
        if (_mm512_cmp_pd_mask(_mm512_abs_pd(q), limit, _CMP_LT_OQ) != 0xff) break;
        // roundHalfAway: truncate, then step where the exact remainder reaches a half.
        __m512i quanta = _mm512_cvttpd_epi64(q);
        const __m512d frac = _mm512_sub_pd(q, _mm512_cvtepi64_pd(quanta));
        const __mmask8 up = _mm512_cmp_pd_mask(frac, half, _CMP_GE_OQ);
        const __mmask8 down = _mm512_cmp_pd_mask(frac, minusHalf, _CMP_LE_OQ);
        quanta = _mm512_mask_add_epi64(quanta, up, quanta, one);
        quanta = _mm512_mask_sub_epi64(quanta, down, quanta, one);
        const __m512d whole = _mm512_cvtepi64_pd(quanta);
        if (_mm512_cmp_pd_mask(_mm512_abs_pd(whole), exact, _CMP_LT_OQ) != 0xff) break;
        const __m512i sample = _mm512_cvttpd_epi64(_mm512_div_pd(whole, perSampleWide));
        const __m512i rest = _mm512_sub_epi64(quanta, _mm512_mullo_epi64(sample, divisor));
        _mm512_storeu_si512(k + j, sample);
        _mm512_storeu_si512(r + j, rest);
    }
    return j;
}

bool wideSupported() {
    static const bool supported =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return supported;
}

}  // namespace

std::size_t gridPlaceLanes(double start, const double* at, std::size_t n,
                           std::int64_t quantaPerSample, double maxQuanta, std::int64_t* k,
                           std::int64_t* r) {
    if (!wideSupported() || quantaPerSample <= 0) return 0;
    return placeWide(start, at, n, quantaPerSample, maxQuanta, k, r);
}

#else

std::size_t gridPlaceLanes(double, const double*, std::size_t, std::int64_t, double, std::int64_t*,
                           std::int64_t*) {
    return 0;
}

#endif

}  // namespace pulsewave
