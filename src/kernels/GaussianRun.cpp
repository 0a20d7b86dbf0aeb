#include "kernels/GaussianRun.hpp"

#include <algorithm>
#include <cmath>

#include "kernels/ExpRecurrence.hpp"
#include "kernels/GaussianChains.hpp"
#include "kernels/GaussianFormula.hpp"
#include "kernels/GaussianLanes.hpp"

namespace pulsewave {

namespace {

constexpr std::uint64_t kLanes = kChainLanes;
constexpr std::uint64_t kBlock = kChainBlock;

// Samples b .. stop - 1 of one block. Lane j holds g(b + j + 4k) and its ratio to the next
// sample of the lane, g(i + 4) / g(i), stepped by q^16 (q = g(i+2) g(i) / g(i+1)^2). Over a
// block that is some thousands of roundings of 2^-53: inside ExpRecurrence's margin of 2^-35
// by a factor of 2^6.
void block(const GaussianFormula& f, const ExpRecurrence& steps, double q4, double q16,
           std::uint64_t b, std::uint64_t stop, float* out, std::size_t stride) {
    double g[kLanes];
    double r[kLanes];
    chainStarts(f, steps, q4, b, g, r);
    out[b * stride] = static_cast<float>(g[0]);
    const auto put = [&](std::uint64_t i, double approx) {
        float v;
        if (!ExpRecurrence::roundsLikeExact(approx, v)) v = static_cast<float>(f.exact(i));
        out[i * stride] = v;
    };
    for (std::uint64_t j = 1; j < kLanes && b + j < stop; ++j) put(b + j, g[j]);
    for (std::uint64_t i = b + kLanes; i < stop; i += kLanes) {
        for (std::uint64_t j = 0; j < kLanes; ++j) {
            g[j] *= r[j];
            r[j] *= q16;
        }
        const std::uint64_t n = std::min(kLanes, stop - i);
        for (std::uint64_t j = 0; j < n; ++j) put(i + j, g[j]);
    }
}

void runScalar(const GaussianFormula& f, std::uint64_t count, float* out, std::size_t stride) {
    if (!gaussianChainsApply(f, count)) {
        for (std::uint64_t i = 0; i < count; ++i) out[i * stride] = static_cast<float>(f.exact(i));
        return;
    }
    const ExpRecurrence steps(f.c, f.denom, f.res);
    const ChainSteps powers = chainSteps(steps);
    for (std::uint64_t b = 0; b < count; b += kBlock)
        block(f, steps, powers.q4, powers.q16, b, std::min(count, b + kBlock), out, stride);
}

}  // namespace

GaussianPath widestGaussianPath() {
    if (gaussianPathSupported(GaussianPath::Avx512)) return GaussianPath::Avx512;
    if (gaussianPathSupported(GaussianPath::Avx2)) return GaussianPath::Avx2;
    return GaussianPath::Scalar;
}

bool gaussianPathSupported(GaussianPath path) {
#if PULSEWAVE_GAUSSIAN_LANES
    if (path == GaussianPath::Avx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
    if (path == GaussianPath::Avx2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    return path == GaussianPath::Scalar;
}

void gaussianRunOn(GaussianPath path, double c, double denom, double res, std::uint64_t count,
                   float* out, std::size_t stride) {
    const GaussianFormula f{c, denom, res};
#if PULSEWAVE_GAUSSIAN_LANES
    if (path == GaussianPath::Avx512) return gaussianLanesAvx512(f, count, out, stride);
    if (path == GaussianPath::Avx2) {
        // Four lanes of the polynomial cost more than four of the chains where those apply.
        gaussianChainsApply(f, count) ? gaussianChainsAvx2(f, count, out, stride)
                                      : gaussianLanesAvx2(f, count, out, stride);
        return;
    }
#else
    (void)path;
#endif
    runScalar(f, count, out, stride);
}

void gaussianRun(double c, double denom, double res, std::uint64_t count, float* out,
                 std::size_t stride) {
    static const GaussianPath widest = widestGaussianPath();
    gaussianRunOn(widest, c, denom, res, count, out, stride);
}

}  // namespace pulsewave
