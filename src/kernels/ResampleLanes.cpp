#include "kernels/ResampleLanes.hpp"

#include "kernels/GaussianLanes.hpp"

#if PULSEWAVE_GAUSSIAN_LANES

#include <immintrin.h>

#include <limits>

#include "kernels/ExpLaneRuns.hpp"
#include "kernels/LaneStores.hpp"

#endif

namespace pulsewave {

bool resampleLanesSupported(GaussianPath path) {
#if PULSEWAVE_GAUSSIAN_LANES
    if (path == GaussianPath::Avx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    if (path == GaussianPath::Avx2) return gaussianPathSupported(GaussianPath::Avx2);
#endif
    (void)path;
    return false;
}

GaussianPath widestResamplePath() {
    static const GaussianPath widest =
        resampleLanesSupported(GaussianPath::Avx512) ? GaussianPath::Avx512
        : resampleLanesSupported(GaussianPath::Avx2) ? GaussianPath::Avx2
                                                     : GaussianPath::Scalar;
    return widest;
}

#if PULSEWAVE_GAUSSIAN_LANES

namespace {

constexpr unsigned kWide = 8;
constexpr unsigned kNarrow = 4;
// The maskz_ forms with every lane set: the plain ones trip GCC 12's maybe-uninitialized.
constexpr __mmask8 kAll = 0xff;
constexpr double kTolerance = 64 * std::numeric_limits<double>::epsilon();
// The four lanes gather through 32-bit indices; a segment k <= n - 2 must fit one.
constexpr std::size_t kNarrowMaxSamples = std::size_t{1} << 31;

// The scalar's value from x[k], x[k + 1], their slopes and the fraction f, for either width:
// GCC's vector operators, one instruction each, in the scalar's order and grouping. None is
// fused: the build turns contraction off, and the AVX2 target has no FMA to fuse with. By
// reference, so that no vector crosses a call without its target.
template <Interpolation K, class V>
[[gnu::always_inline]] inline void interpolate(const V& left, const V& right, const V& s0,
                                               const V& s1, const V& f, V& v) {
    if constexpr (K == Interpolation::Linear) {
        v = left + (right - left) * f;
    } else {
        const V f2 = f * f, f3 = f2 * f;
        v = left * (2.0 * f3 - 3.0 * f2 + 1.0) + s0 * (f3 - 2.0 * f2 + f) +
            right * (3.0 * f2 - 2.0 * f3) + s1 * (f3 - f2);
    }
}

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
[[gnu::target("avx512f,avx512dq")]] void resampleWide(const float* x, const double* slopes,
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
        __m512d s0 = _mm512_setzero_pd(), s1 = _mm512_setzero_pd(), v;
        if constexpr (K == Interpolation::Cubic) {
            s0 = _mm512_mask_i64gather_pd(s0, inside, k, slopes, 8);
            s1 = _mm512_mask_i64gather_pd(s1, inside, k, slopes + 1, 8);
        }
        interpolate<K>(left, right, s0, s1, f, v);
        storeWide(_mm512_maskz_cvtpd_ps(inside, v), presentLanes(i, count, kWide), i, dst, 1);
        index = _mm512_add_epi64(index, _mm512_set1_epi64(kWide));
    }
}

// AVX2 converts doubles to int64 in neither direction; rounding toward zero in place is exact
// for every double, and adding +0 turns the -0 it leaves of a small negative u into the +0 of
// the scalar's round trip through int64 (any other value stays as it is).
[[gnu::target("avx2")]] __m256d truncateNarrow(__m256d u) {
    return _mm256_add_pd(_mm256_round_pd(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                         _mm256_setzero_pd());
}

// snapWide over four lanes, the masks all-ones lanes.
[[gnu::target("avx2")]] __m256d snapNarrow(__m256d u) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d size = _mm256_andnot_pd(sign, u);
    const __m256d small = _mm256_cmp_pd(size, _mm256_set1_pd(0x1p52), _CMP_LT_OQ);
    // max_pd(a, b) is a > b ? a : b, the scalar's choice.
    const __m256d tolerance = _mm256_mul_pd(_mm256_set1_pd(kTolerance), _mm256_max_pd(size, one));
    const __m256d down = truncateNarrow(u);
    const __m256d negative = _mm256_cmp_pd(u, _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m256d up =
        _mm256_blendv_pd(_mm256_add_pd(down, one), _mm256_sub_pd(down, one), negative);
    const __m256d toDown = _mm256_and_pd(
        small,
        _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(u, down)), tolerance, _CMP_LE_OQ));
    const __m256d toUp = _mm256_andnot_pd(
        toDown, _mm256_and_pd(small, _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(up, u)),
                                                   tolerance, _CMP_LE_OQ)));
    return _mm256_blendv_pd(_mm256_blendv_pd(u, down, toDown), up, toUp);
}

// x[k] and x[k + 1] as the eight lanes read them: 8 bytes per lane inside, 0 for the others.
[[gnu::target("avx2")]] void gatherPairsNarrow(const float* x, __m128i k, __m256d inside,
                                               __m256d& left, __m256d& right) {
    const __m256i pairs =
        _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(x),
                                    k, _mm256_castpd_si256(inside), 4);
    // The four x[k] first, then the four x[k + 1].
    const __m256 halves = _mm256_permutevar8x32_ps(_mm256_castsi256_ps(pairs),
                                                   _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    left = _mm256_cvtps_pd(_mm256_castps256_ps128(halves));
    right = _mm256_cvtps_pd(_mm256_extractf128_ps(halves, 1));
}

// resampleWide over four lanes. The target has no FMA, so that nothing can be fused.
template <Interpolation K>
[[gnu::target("avx2")]] void resampleNarrow(const float* x, const double* slopes, std::size_t n,
                                            const SamplePositions& at, std::uint64_t count,
                                            float* dst) {
    const __m256d step = _mm256_set1_pd(at.increment());
    const __m256d first = _mm256_set1_pd(at.origin());
    const __m256d last = _mm256_set1_pd(static_cast<double>(n - 1));
    const __m256d lastSegment = _mm256_set1_pd(static_cast<double>(n - 2));
    // Sample numbers counted in doubles: exact below 2^53 (lanesTake), as the scalar's i is.
    __m256d index = _mm256_setr_pd(0, 1, 2, 3);
    for (std::uint64_t i = 0; i < count; i += kNarrow) {
        const __m256d u = snapNarrow(_mm256_sub_pd(_mm256_mul_pd(index, step), first));
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(u, _mm256_setzero_pd(), _CMP_GE_OQ),
                                             _mm256_cmp_pd(u, last, _CMP_LE_OQ));
        // Inside, k is whole and at most n - 2 < 2^31: min_pd and the int32 conversion are
        // exact, and f is u - k as the scalar subtracts it.
        const __m256d kWhole = _mm256_min_pd(truncateNarrow(u), lastSegment);
        const __m128i k = _mm256_cvttpd_epi32(kWhole);
        const __m256d f = _mm256_sub_pd(u, kWhole);
        __m256d left, right, s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd(), v;
        gatherPairsNarrow(x, k, inside, left, right);
        if constexpr (K == Interpolation::Cubic) {
            s0 = _mm256_mask_i32gather_pd(s0, slopes, k, inside, 8);
            s1 = _mm256_mask_i32gather_pd(s1, slopes + 1, k, inside, 8);
        }
        interpolate<K>(left, right, s0, s1, f, v);
        storeNarrow(_mm256_cvtpd_ps(_mm256_and_pd(v, inside)), presentLanes(i, count, kNarrow), i,
                    dst, 1);
        index = _mm256_add_pd(index, _mm256_set1_pd(kNarrow));
    }
}

template <Interpolation K>
bool resampleOn(GaussianPath path, const float* x, const double* slopes, std::size_t n,
                const SamplePositions& at, std::uint64_t count, float* dst) {
    if (n < 2 || !resampleLanesSupported(path)) return false;
    if (path == GaussianPath::Avx512) {
        resampleWide<K>(x, slopes, n, at, count, dst);
        return true;
    }
    if (n > kNarrowMaxSamples || !lanesTake(count)) return false;
    resampleNarrow<K>(x, slopes, n, at, count, dst);
    return true;
}

}  // namespace

#endif

bool linearLanes(GaussianPath path, const float* x, std::size_t n, const SamplePositions& at,
                 std::uint64_t count, float* dst) {
#if PULSEWAVE_GAUSSIAN_LANES
    return resampleOn<Interpolation::Linear>(path, x, nullptr, n, at, count, dst);
#else
    (void)path, (void)x, (void)n, (void)at, (void)count, (void)dst;
    return false;
#endif
}

bool cubicLanes(GaussianPath path, const float* x, const double* slopes, std::size_t n,
                const SamplePositions& at, std::uint64_t count, float* dst) {
#if PULSEWAVE_GAUSSIAN_LANES
    return resampleOn<Interpolation::Cubic>(path, x, slopes, n, at, count, dst);
#else
    (void)path, (void)x, (void)slopes, (void)n, (void)at, (void)count, (void)dst;
    return false;
#endif
}

}  // namespace pulsewave
