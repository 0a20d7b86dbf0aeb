#include "kernels/SuperGaussianRun.hpp"

#include <algorithm>
#include <cmath>

#include "kernels/ExpLaneRuns.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

namespace {

double exactAt(double offset, double halfExtent, double w, double order, double res,
               std::uint64_t i) {
    const double tau = static_cast<double>(i) * res - offset;
    return superGaussianValue(tau - halfExtent, w, order);
}

void runScalar(double offset, double halfExtent, double w, double order, double res,
               std::uint64_t count, float* out, std::size_t stride) {
    for (std::uint64_t i = 0; i < count; ++i)
        out[i * stride] = static_cast<float>(exactAt(offset, halfExtent, w, order, res, i));
}

// Powers the lanes take as products: up to 16 factors, each product rounded once, so a^m is
// within 15 roundings of a^m where std::pow's is within an ulp.
constexpr int kMostFactors = 16;

#if PULSEWAVE_GAUSSIAN_LANES

// The lanes' argument -ln 2 a^m is the formula's within 19 roundings of itself (m - 1 products
// against std::pow's ulp, and the product by ln 2). Taken only down to kLowestArgument, that
// moves exp's value by under 19 * 32 * 2^-53 relatively; with kExpLanesError and std::exp's
// ulp the two doubles are under 2^10 ulps apart, twice that across a power of two: a lane
// farther than this from a float rounding midpoint rounds as the formula does. The curve is
// cut where its argument is -36 ln 2, about -25. Both lane widths' exps keep kExpLanesError,
// so the margin serves four lanes as it does eight.
constexpr long long kMarginUlps = 1LL << 12;
constexpr double kLowestArgument = -32.0;

// a^m, m in [1, kMostFactors], by binary powers.
[[gnu::target("avx512f")]] __m512d power(__m512d a, int m) {
    __m512d result = _mm512_set1_pd(1.0);
    bool first = true;
    for (__m512d square = a; m != 0; m >>= 1) {
        if (m & 1) {
            result = first ? square : _mm512_mul_pd(result, square);
            first = false;
        }
        if (m > 1) square = _mm512_mul_pd(square, square);
    }
    return result;
}

struct SuperGaussianLanes {
    __m512d res, offset, halfExtent, w, minusLn2;
    int m;

    // -ln 2 |2 x / w|^m, x = (i * res - offset) - halfExtent: the formula's operations.
    [[gnu::target("avx512f")]] __m512d argument(__m512d index) const {
        const __m512d x =
            _mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(index, res), offset), halfExtent);
        const __m512d u = _mm512_div_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), x), w);
        const __m512d size = _mm512_castsi512_pd(
            _mm512_maskz_andnot_epi64(0xff, signBits(), _mm512_castpd_si512(u)));
        return _mm512_mul_pd(minusLn2, power(size, m));
    }
    [[gnu::target("avx512f")]] __m512d value(__m512d e, __m512d) const { return e; }
};

[[gnu::target("avx512f")]] void runWide(double offset, double halfExtent, double w, int m,
                                        double order, double res, std::uint64_t count, float* out,
                                        std::size_t stride) {
    const SuperGaussianLanes lanes{
        _mm512_set1_pd(res), _mm512_set1_pd(offset),         _mm512_set1_pd(halfExtent),
        _mm512_set1_pd(w),   _mm512_set1_pd(-std::log(2.0)), m};
    runExpLanes(
        lanes, [&](std::uint64_t i) { return exactAt(offset, halfExtent, w, order, res, i); },
        count, out, stride, kMarginUlps, kLowestArgument);
}

// power over four lanes.
[[gnu::target("avx2")]] __m256d powerNarrow(__m256d a, int m) {
    __m256d result = _mm256_set1_pd(1.0);
    bool first = true;
    for (__m256d square = a; m != 0; m >>= 1) {
        if (m & 1) {
            result = first ? square : _mm256_mul_pd(result, square);
            first = false;
        }
        if (m > 1) square = _mm256_mul_pd(square, square);
    }
    return result;
}

struct SuperGaussianLanesNarrow {
    __m256d res, offset, halfExtent, w, minusLn2;
    int m;

    // SuperGaussianLanes::argument over four lanes.
    [[gnu::target("avx2")]] __m256d argument(__m256d index) const {
        const __m256d x =
            _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(index, res), offset), halfExtent);
        const __m256d u = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), x), w);
        return _mm256_mul_pd(minusLn2, powerNarrow(_mm256_andnot_pd(signBitsNarrow(), u), m));
    }
    [[gnu::target("avx2")]] __m256d value(__m256d e, __m256d) const { return e; }
};

[[gnu::target("avx2,fma")]] void runNarrow(double offset, double halfExtent, double w, int m,
                                           double order, double res, std::uint64_t count,
                                           float* out, std::size_t stride) {
    const SuperGaussianLanesNarrow lanes{
        _mm256_set1_pd(res), _mm256_set1_pd(offset),         _mm256_set1_pd(halfExtent),
        _mm256_set1_pd(w),   _mm256_set1_pd(-std::log(2.0)), m};
    runExpLanesNarrow(
        lanes, [&](std::uint64_t i) { return exactAt(offset, halfExtent, w, order, res, i); },
        count, out, stride, kMarginUlps, kLowestArgument);
}

#endif

// m when 2 * order is a whole number of factors the lanes take, else 0.
int factorsOf(double order) {
    const double m = 2 * order;
    return m >= 1 && m <= kMostFactors && m == std::floor(m) ? static_cast<int>(m) : 0;
}

}  // namespace

void superGaussianRunOn(GaussianPath path, double offset, double halfExtent, double w, double order,
                        double res, std::uint64_t count, float* out, std::size_t stride) {
#if PULSEWAVE_GAUSSIAN_LANES
    if (const int m = factorsOf(order); m != 0 && lanesTake(count)) {
        if (path == GaussianPath::Avx512)
            return runWide(offset, halfExtent, w, m, order, res, count, out, stride);
        if (path == GaussianPath::Avx2)
            return runNarrow(offset, halfExtent, w, m, order, res, count, out, stride);
    }
#endif
    (void)path;
    runScalar(offset, halfExtent, w, order, res, count, out, stride);
}

void superGaussianRun(double offset, double halfExtent, double w, double order, double res,
                      std::uint64_t count, float* out, std::size_t stride) {
    static const GaussianPath widest = widestGaussianPath();
    superGaussianRunOn(widest, offset, halfExtent, w, order, res, count, out, stride);
}

}  // namespace pulsewave
