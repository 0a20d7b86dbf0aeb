/*
 * Steps Gaussian samples by multiplication instead of calling std::exp for each. A run is first
 * tested for eligibility; then each block takes one std::exp value, builds four neighbouring
 * samples and their four-sample ratios from it, and advances all four lanes together. Samples
 * whose rounding to float is not proven are recomputed from the formula. Blocks share only the
 * run's constant powers of q, so error does not carry from one to the next.
 */
#include "kernels/GaussianChains.hpp"

#include "kernels/ExpRecurrence.hpp"

#if PULSEWAVE_GAUSSIAN_LANES

#include <immintrin.h>

#include <algorithm>

#include "kernels/LaneStores.hpp"

#endif

namespace pulsewave {

bool gaussianChainsApply(const GaussianFormula& f, std::uint64_t count) {
    // For positive denom the argument is a downward parabola in i, so its lowest value over the
    // run is at one of the two ends.
    return ExpRecurrence::applies(f.c, f.denom, f.res, count) &&
           f.argument(0) >= -kChainsLargestEndArgument &&
           f.argument(count - 1) >= -kChainsLargestEndArgument;
}

ChainSteps chainSteps(const ExpRecurrence& steps) {
    const double q = steps.ratioStep();
    const double q2 = q * q;
    const double q4 = q2 * q2;
    const double q8 = q4 * q4;
    // Moving a four-step ratio on by one sample scales each of its four factors by q, giving q^4;
    // moving it by four samples gives q^16.
    return {q4, q8 * q8};
}

void chainStarts(const GaussianFormula& f, const ExpRecurrence& steps, double q4, std::uint64_t b,
                 double* g, double* r) {
    const double q = steps.ratioStep();
    g[0] = f.exact(b);
    double step = steps.ratioAt(b);
    double four = step;  // g(b + 4) / g(b): the product of the first four steps
    for (unsigned j = 1; j < kChainLanes; ++j) {
        g[j] = g[j - 1] * step;
        step *= q;
        four *= step;
    }
    r[0] = four;
    for (unsigned j = 1; j < kChainLanes; ++j) r[j] = r[j - 1] * q4;
}

#if PULSEWAVE_GAUSSIAN_LANES

namespace {

constexpr std::uint64_t kBlock = kChainBlock;
constexpr unsigned kLanes = kChainLanes;

// Puts the present lanes of samples i .. i + 3; `exact` marks lanes that are std::exp's.
[[gnu::target("avx2"), gnu::always_inline]] inline void put(const GaussianFormula& f, __m256d g,
                                                            unsigned exact, unsigned present,
                                                            std::uint64_t i, float* out,
                                                            std::size_t stride) {
    storeNarrow(_mm256_cvtpd_ps(g), present, i, out, stride);
    // Runs after the store, so the formula's floats overwrite the unproven ones.
    const unsigned unproven = present & ~(chainProvenNarrow(g) | exact);
    if (unproven != 0) putFormula(f, i, unproven, out, stride);
}

[[gnu::target("avx2")]] void block(const GaussianFormula& f, const ExpRecurrence& steps, double q4,
                                   double q16, std::uint64_t b, std::uint64_t stop, float* out,
                                   std::size_t stride) {
    // _mm256_load_pd requires 32-byte alignment.
    alignas(32) double g0[kLanes];
    alignas(32) double r0[kLanes];
    chainStarts(f, steps, q4, b, g0, r0);
    __m256d g = _mm256_load_pd(g0);
    __m256d r = _mm256_load_pd(r0);
    // Mask 1U marks lane 0, which came straight from std::exp and needs no proof.
    put(f, g, 1U, presentLanes(b, stop, kLanes), b, out, stride);
    for (std::uint64_t i = b + kLanes; i < stop; i += kLanes) {
        // g must use r before r advances, since r is the ratio from the current samples.
        g = _mm256_mul_pd(g, r);
        r = _mm256_mul_pd(r, _mm256_set1_pd(q16));
        put(f, g, 0U, presentLanes(i, stop, kLanes), i, out, stride);
    }
}

}  // namespace

[[gnu::target("avx2")]] void gaussianChainsAvx2(const GaussianFormula& f, std::uint64_t count,
                                                float* out, std::size_t stride) {
    const ExpRecurrence steps(f.c, f.denom, f.res);
    const ChainSteps powers = chainSteps(steps);
    for (std::uint64_t b = 0; b < count; b += kBlock)
        block(f, steps, powers.q4, powers.q16, b, std::min(count, b + kBlock), out, stride);
}

#endif

}  // namespace pulsewave
