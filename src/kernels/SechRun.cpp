#include "kernels/SechRun.hpp"

#include <algorithm>
#include <cmath>

#include "kernels/ExpLaneRuns.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

namespace {

double exactAt(double offset, double sixW, double tauW, double res, std::uint64_t i) {
    const double tau = static_cast<double>(i) * res - offset;
    return sechValue(tau - sixW, tauW);
}

void runScalar(double offset, double sixW, double tauW, double res, std::uint64_t count, float* out,
               std::size_t stride) {
    for (std::uint64_t i = 0; i < count; ++i)
        out[i * stride] = static_cast<float>(exactAt(offset, sixW, tauW, res, i));
}

#if PULSEWAVE_GAUSSIAN_LANES

// 2 e / (1 + e^2) is within 3 roundings of its value at the lane's e, which is within
// kExpLanesError of exp(a); std::exp's e is within an ulp, and the value moves relatively by
// no more than e does. The two doubles are under 2^9 ulps apart, twice that across a power of
// two: a lane farther than this from a float rounding midpoint rounds as the formula does.
// Both lane widths' exps keep kExpLanesError, so the margin serves four lanes as it does eight.
constexpr long long kMarginUlps = 1LL << 12;

struct SechLanes {
    __m512d res, offset, sixW, tauW;

    // -|x / tauW|, x = (i * res - offset) - sixW: the formula's operations, none fused.
    [[gnu::target("avx512f")]] __m512d argument(__m512d index) const {
        const __m512d tau = _mm512_sub_pd(_mm512_mul_pd(index, res), offset);
        const __m512d u = _mm512_div_pd(_mm512_sub_pd(tau, sixW), tauW);
        return _mm512_castsi512_pd(_mm512_or_si512(_mm512_castpd_si512(u), signBits()));
    }
    // 2 e / (1 + e^2).
    [[gnu::target("avx512f")]] __m512d value(__m512d e, __m512d) const {
        return _mm512_div_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), e),
                             _mm512_add_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(e, e)));
    }
};

[[gnu::target("avx512f")]] void runWide(double offset, double sixW, double tauW, double res,
                                        std::uint64_t count, float* out, std::size_t stride) {
    const SechLanes lanes{_mm512_set1_pd(res), _mm512_set1_pd(offset), _mm512_set1_pd(sixW),
                          _mm512_set1_pd(tauW)};
    runExpLanes(
        lanes, [&](std::uint64_t i) { return exactAt(offset, sixW, tauW, res, i); }, count, out,
        stride, kMarginUlps, kExpLanesLowest);
}

struct SechLanesNarrow {
    __m256d res, offset, sixW, tauW;

    // SechLanes::argument over four lanes.
    [[gnu::target("avx2")]] __m256d argument(__m256d index) const {
        const __m256d tau = _mm256_sub_pd(_mm256_mul_pd(index, res), offset);
        const __m256d u = _mm256_div_pd(_mm256_sub_pd(tau, sixW), tauW);
        return _mm256_or_pd(u, signBitsNarrow());
    }
    [[gnu::target("avx2")]] __m256d value(__m256d e, __m256d) const {
        return _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), e),
                             _mm256_add_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(e, e)));
    }
};

[[gnu::target("avx2,fma")]] void runNarrow(double offset, double sixW, double tauW, double res,
                                           std::uint64_t count, float* out, std::size_t stride) {
    const SechLanesNarrow lanes{_mm256_set1_pd(res), _mm256_set1_pd(offset), _mm256_set1_pd(sixW),
                                _mm256_set1_pd(tauW)};
    runExpLanesNarrow(
        lanes, [&](std::uint64_t i) { return exactAt(offset, sixW, tauW, res, i); }, count, out,
        stride, kMarginUlps, kExpLanesLowest);
}

#endif

}  // namespace

void sechRunOn(GaussianPath path, double offset, double sixW, double tauW, double res,
               std::uint64_t count, float* out, std::size_t stride) {
#if PULSEWAVE_GAUSSIAN_LANES
    if (path == GaussianPath::Avx512 && lanesTake(count))
        return runWide(offset, sixW, tauW, res, count, out, stride);
    if (path == GaussianPath::Avx2 && lanesTake(count))
        return runNarrow(offset, sixW, tauW, res, count, out, stride);
#endif
    (void)path;
    runScalar(offset, sixW, tauW, res, count, out, stride);
}

void sechRun(double offset, double sixW, double tauW, double res, std::uint64_t count, float* out,
             std::size_t stride) {
    static const GaussianPath widest = widestGaussianPath();
    sechRunOn(widest, offset, sixW, tauW, res, count, out, stride);
}

}  // namespace pulsewave
