#include "kernels/ResampleLanes.hpp"

#if PULSEWAVE_GAUSSIAN_LANES

#include <immintrin.h>

#include <limits>

#include "kernels/LaneStores.hpp"

#endif

namespace pulsewave {

bool resampleLanesSupported() {
#if PULSEWAVE_GAUSSIAN_LANES
    static const bool supported =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return supported;
#else
    return false;
#endif
}

#if PULSEWAVE_GAUSSIAN_LANES

namespace {

constexpr unsigned kWide = 8;
// The maskz_ forms with every lane set: the plain ones trip GCC 12's maybe-uninitialized.
constexpr __mmask8 kAll = 0xff;
constexpr double kTolerance = 64 * std::numeric_limits<double>::epsilon();

// snapToSample, lane by lane: its branches become masks, taken in the same order.
[[gnu::target("avx512f,avx512dq")]] __m512d snapWide(__m512d u) {
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d size = _mm512_abs_pd(u);
    // False for NaN and from 2^52 up, as the scalar's test is: those lanes keep u.
    const __mmask8 small = _mm512_cmp_pd_mask(size, _mm512_set1_pd(0x1p52), _CMP_LT_OQ);
    const __mmask8 aboveOne = _mm512_cmp_pd_mask(size, one, _CMP_GT_OQ);
    const __m512d tolerance =
        _mm512_mul_pd(_mm512_set1_pd(kTolerance), _mm512_mask_blend_pd(aboveOne, one, size));
    // Through int64 as the scalar goes: a small negative u gives +0, where rounding gives -0.
    const __m512d down = _mm512_cvtepi64_pd(_mm512_cvttpd_epi64(u));
    const __mmask8 negative = _mm512_cmp_pd_mask(u, _mm512_setzero_pd(), _CMP_LT_OQ);
    const __m512d up =
        _mm512_mask_blend_pd(negative, _mm512_add_pd(down, one), _mm512_sub_pd(down, one));
    const __mmask8 toDown =
        small & _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(u, down)), tolerance, _CMP_LE_OQ);
    const __mmask8 toUp =
        small & ~toDown &
        _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(up, u)), tolerance, _CMP_LE_OQ);
    return _mm512_mask_mov_pd(_mm512_mask_mov_pd(u, toDown, down), toUp, up);
}

// Both kinds share the positions, segments and the gather of x[k] and x[k + 1]; only the value
// differs.
template <Interpolation K>
[[gnu::target("avx512f,avx512dq")]] void resampleLanes(const float* x, const double* slopes,
                                                       std::size_t n, const SamplePositions& at,
                                                       std::uint64_t count, float* dst) {
    const __m512d step = _mm512_set1_pd(at.increment());
    const __m512d first = _mm512_set1_pd(at.origin());
    const __m512d last = _mm512_set1_pd(static_cast<double>(n - 1));
    const __m512i lastSegment = _mm512_set1_epi64(static_cast<long long>(n - 2));
    __m512i index = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::uint64_t i = 0; i < count; i += kWide) {
        const __m512d u =
            snapWide(_mm512_sub_pd(_mm512_mul_pd(_mm512_cvtepu64_pd(index), step), first));
        // segment(): u in [0, n - 1], NaN outside.
        const __mmask8 inside = _mm512_cmp_pd_mask(u, _mm512_setzero_pd(), _CMP_GE_OQ) &
                                _mm512_cmp_pd_mask(u, last, _CMP_LE_OQ);
        const __m512i k = _mm512_maskz_min_epu64(kAll, _mm512_cvttpd_epu64(u), lastSegment);
        const __m512d f = _mm512_sub_pd(u, _mm512_cvtepu64_pd(k));
        // x[k] and x[k + 1] in one 8-byte read per lane (k <= n - 2), and only for the lanes
        // inside: the others are stored as +0, as the scalar's zero rounds.
        const __m512i pairs = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), inside, k, x, 4);
        const __m512d left = _mm512_maskz_cvtps_pd(
            kAll, _mm256_castsi256_ps(_mm512_maskz_cvtepi64_epi32(kAll, pairs)));
        const __m512d right =
            _mm512_maskz_cvtps_pd(kAll, _mm256_castsi256_ps(_mm512_maskz_cvtepi64_epi32(
                                            kAll, _mm512_maskz_srli_epi64(kAll, pairs, 32))));
        __m512d v;
        if constexpr (K == Interpolation::Linear) {
            // x[k] + (x[k+1] - x[k]) * f, unfused as the scalar's is.
            v = _mm512_add_pd(left, _mm512_mul_pd(_mm512_sub_pd(right, left), f));
        } else {
            const __m512d zero = _mm512_setzero_pd();
            const __m512d s0 = _mm512_mask_i64gather_pd(zero, inside, k, slopes, 8);
            const __m512d s1 = _mm512_mask_i64gather_pd(zero, inside, k, slopes + 1, 8);
            const __m512d two = _mm512_set1_pd(2.0), three = _mm512_set1_pd(3.0);
            const __m512d f2 = _mm512_mul_pd(f, f), f3 = _mm512_mul_pd(f2, f);
            // The scalar's Hermite basis and sum, term by term and left to right, unfused.
            const __m512d h00 =
                _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(two, f3), _mm512_mul_pd(three, f2)),
                              _mm512_set1_pd(1.0));
            const __m512d h10 = _mm512_add_pd(_mm512_sub_pd(f3, _mm512_mul_pd(two, f2)), f);
            const __m512d h01 = _mm512_sub_pd(_mm512_mul_pd(three, f2), _mm512_mul_pd(two, f3));
            const __m512d h11 = _mm512_sub_pd(f3, f2);
            v = _mm512_add_pd(_mm512_mul_pd(left, h00), _mm512_mul_pd(s0, h10));
            v = _mm512_add_pd(v, _mm512_mul_pd(right, h01));
            v = _mm512_add_pd(v, _mm512_mul_pd(s1, h11));
        }
        storeWide(_mm512_maskz_cvtpd_ps(inside, v), presentLanes(i, count, kWide), i, dst, 1);
        index = _mm512_add_epi64(index, _mm512_set1_epi64(kWide));
    }
}

}  // namespace

void linearLanesAvx512(const float* x, std::size_t n, const SamplePositions& at,
                       std::uint64_t count, float* dst) {
    resampleLanes<Interpolation::Linear>(x, nullptr, n, at, count, dst);
}

void cubicLanesAvx512(const float* x, const double* slopes, std::size_t n,
                      const SamplePositions& at, std::uint64_t count, float* dst) {
    resampleLanes<Interpolation::Cubic>(x, slopes, n, at, count, dst);
}

#endif

}  // namespace pulsewave
