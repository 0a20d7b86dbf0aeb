#include "kernels/KaiserRun.hpp"

#include <cmath>
#include <cstddef>

#include "kernels/BesselI0.hpp"
#include "kernels/ExpLaneRuns.hpp"

namespace pulsewave {

namespace {

double exactAt(const KaiserKernel& kernel, double offset, double res, std::uint64_t i) {
    return kernel.value(static_cast<double>(i) * res - offset);
}

void runScalar(const KaiserKernel& kernel, double offset, double res, std::uint64_t count,
               float* out, std::size_t stride) {
    for (std::uint64_t i = 0; i < count; ++i)
        out[i * stride] = static_cast<float>(exactAt(kernel, offset, res, i));
}

#if PULSEWAVE_GAUSSIAN_LANES

// The Chebyshev sums, roots and quotients are the formula's own operations on the same
// doubles; only exp(x) differs, by kExpLanesError and std::exp's ulp, and three roundings
// after it on each side keep the two values under 2^9 ulps apart, twice that across a power
// of two: a lane farther than this from a float rounding midpoint rounds as the formula does.
// Both lane widths' exps keep kExpLanesError, so the margin serves four lanes as it does eight.
constexpr long long kMarginUlps = 1LL << 12;
// The maskz_ forms with every lane set: the plain ones trip GCC 12's maybe-uninitialized.
constexpr __mmask8 kAll = 0xff;

// Cephes' Chebyshev sum as besselI0 takes it: b0 = t b1 - b2 + c[i], none fused.
template <std::size_t N>
[[gnu::target("avx512f")]] __m512d chebyshevWide(__m512d t, const double (&c)[N]) {
    __m512d b0 = _mm512_set1_pd(c[0]);
    __m512d b1 = _mm512_setzero_pd();
    __m512d b2 = _mm512_setzero_pd();
    for (std::size_t i = 1; i < N; ++i) {
        b2 = b1;
        b1 = b0;
        b0 = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(t, b1), b2), _mm512_set1_pd(c[i]));
    }
    return _mm512_mul_pd(_mm512_set1_pd(0.5), _mm512_sub_pd(b0, b2));
}

struct KaiserLanes {
    __m512d res, offset, tlen, beta, i0Beta;

    // x = |beta r|, r = sqrt(max(0, 1 - y^2)), y = 2 tau / tlen - 1: exp's argument in
    // besselI0. NaN outside [0, tlen], where the formula's 0 is put instead.
    [[gnu::target("avx512f")]] __m512d argument(__m512d index) const {
        const __m512d tau = _mm512_sub_pd(_mm512_mul_pd(index, res), offset);
        const __mmask8 inside = _mm512_cmp_pd_mask(tau, _mm512_setzero_pd(), _CMP_GE_OQ) &
                                _mm512_cmp_pd_mask(tau, tlen, _CMP_LE_OQ);
        const __m512d y = _mm512_sub_pd(
            _mm512_div_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), tau), tlen), _mm512_set1_pd(1.0));
        const __m512d r = _mm512_maskz_sqrt_pd(
            kAll, _mm512_maskz_max_pd(kAll, _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(y, y)),
                                      _mm512_setzero_pd()));
        const __m512d x = _mm512_castsi512_pd(_mm512_maskz_andnot_epi64(
            0xff, signBits(), _mm512_castpd_si512(_mm512_mul_pd(beta, r))));
        return _mm512_mask_mov_pd(_mm512_set1_pd(std::nan("")), inside, x);
    }
    // besselI0(x) / I0(beta), both branches of besselI0 taken lane by lane.
    [[gnu::target("avx512f")]] __m512d value(__m512d e, __m512d x) const {
        const __mmask8 small = _mm512_cmp_pd_mask(x, _mm512_set1_pd(8.0), _CMP_LE_OQ);
        __m512d i0 = _mm512_setzero_pd();
        if (small != 0) {
            const __m512d t =
                _mm512_sub_pd(_mm512_div_pd(x, _mm512_set1_pd(2.0)), _mm512_set1_pd(2.0));
            i0 = _mm512_mask_mov_pd(i0, small, _mm512_mul_pd(e, chebyshevWide(t, kI0Small)));
        }
        if (small != 0xff) {
            const __m512d t =
                _mm512_sub_pd(_mm512_div_pd(_mm512_set1_pd(32.0), x), _mm512_set1_pd(2.0));
            const __m512d large = _mm512_div_pd(_mm512_mul_pd(e, chebyshevWide(t, kI0Large)),
                                                _mm512_maskz_sqrt_pd(kAll, x));
            i0 = _mm512_mask_mov_pd(i0, static_cast<__mmask8>(~small), large);
        }
        return _mm512_div_pd(i0, i0Beta);
    }
};

[[gnu::target("avx512f")]] void runWide(const KaiserKernel& kernel, double offset, double res,
                                        std::uint64_t count, float* out, std::size_t stride) {
    const KaiserLanes lanes{_mm512_set1_pd(res), _mm512_set1_pd(offset),
                            _mm512_set1_pd(kernel.tlen), _mm512_set1_pd(kernel.beta),
                            _mm512_set1_pd(kernel.i0Beta)};
    runExpLanes(
        lanes, [&](std::uint64_t i) { return exactAt(kernel, offset, res, i); }, count, out, stride,
        kMarginUlps, kExpLanesLowest);
}

// chebyshevWide over four lanes.
template <std::size_t N>
[[gnu::target("avx2")]] __m256d chebyshevNarrow(__m256d t, const double (&c)[N]) {
    __m256d b0 = _mm256_set1_pd(c[0]);
    __m256d b1 = _mm256_setzero_pd();
    __m256d b2 = _mm256_setzero_pd();
    for (std::size_t i = 1; i < N; ++i) {
        b2 = b1;
        b1 = b0;
        b0 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(t, b1), b2), _mm256_set1_pd(c[i]));
    }
    return _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_sub_pd(b0, b2));
}

struct KaiserLanesNarrow {
    __m256d res, offset, tlen, beta, i0Beta;

    // KaiserLanes::argument over four lanes.
    [[gnu::target("avx2")]] __m256d argument(__m256d index) const {
        const __m256d tau = _mm256_sub_pd(_mm256_mul_pd(index, res), offset);
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(tau, _mm256_setzero_pd(), _CMP_GE_OQ),
                                             _mm256_cmp_pd(tau, tlen, _CMP_LE_OQ));
        const __m256d y = _mm256_sub_pd(
            _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), tau), tlen), _mm256_set1_pd(1.0));
        // max takes its second operand where the first is NaN, as fmax(0, NaN) gives 0.
        const __m256d r = _mm256_sqrt_pd(_mm256_max_pd(
            _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(y, y)), _mm256_setzero_pd()));
        const __m256d x = _mm256_andnot_pd(signBitsNarrow(), _mm256_mul_pd(beta, r));
        return _mm256_blendv_pd(_mm256_set1_pd(std::nan("")), x, inside);
    }
    // KaiserLanes::value over four lanes.
    [[gnu::target("avx2")]] __m256d value(__m256d e, __m256d x) const {
        const __m256d small = _mm256_cmp_pd(x, _mm256_set1_pd(8.0), _CMP_LE_OQ);
        const int smallLanes = _mm256_movemask_pd(small);
        __m256d i0 = _mm256_setzero_pd();
        if (smallLanes != 0) {
            const __m256d t =
                _mm256_sub_pd(_mm256_div_pd(x, _mm256_set1_pd(2.0)), _mm256_set1_pd(2.0));
            i0 = _mm256_and_pd(small, _mm256_mul_pd(e, chebyshevNarrow(t, kI0Small)));
        }
        if (smallLanes != 0xf) {
            const __m256d t =
                _mm256_sub_pd(_mm256_div_pd(_mm256_set1_pd(32.0), x), _mm256_set1_pd(2.0));
            const __m256d large =
                _mm256_div_pd(_mm256_mul_pd(e, chebyshevNarrow(t, kI0Large)), _mm256_sqrt_pd(x));
            i0 = _mm256_blendv_pd(large, i0, small);
        }
        return _mm256_div_pd(i0, i0Beta);
    }
};

[[gnu::target("avx2,fma")]] void runNarrow(const KaiserKernel& kernel, double offset, double res,
                                           std::uint64_t count, float* out, std::size_t stride) {
    const KaiserLanesNarrow lanes{_mm256_set1_pd(res), _mm256_set1_pd(offset),
                                  _mm256_set1_pd(kernel.tlen), _mm256_set1_pd(kernel.beta),
                                  _mm256_set1_pd(kernel.i0Beta)};
    runExpLanesNarrow(
        lanes, [&](std::uint64_t i) { return exactAt(kernel, offset, res, i); }, count, out, stride,
        kMarginUlps, kExpLanesLowest);
}

#endif

}  // namespace

void kaiserRunOn(GaussianPath path, const KaiserKernel& kernel, double offset, double res,
                 std::uint64_t count, float* out, std::size_t stride) {
#if PULSEWAVE_GAUSSIAN_LANES
    if (path == GaussianPath::Avx512 && lanesTake(count))
        return runWide(kernel, offset, res, count, out, stride);
    if (path == GaussianPath::Avx2 && lanesTake(count))
        return runNarrow(kernel, offset, res, count, out, stride);
#endif
    (void)path;
    runScalar(kernel, offset, res, count, out, stride);
}

void kaiserRun(const KaiserKernel& kernel, double offset, double res, std::uint64_t count,
               float* out, std::size_t stride) {
    static const GaussianPath widest = widestGaussianPath();
    kaiserRunOn(widest, kernel, offset, res, count, out, stride);
}

}  // namespace pulsewave
