#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/ExpRecurrence.hpp"
#include "kernels/GaussianFormula.hpp"
#include "kernels/GaussianLanes.hpp"

namespace pulsewave {

// Whether a run may step its samples by ExpRecurrence's rule: besides the rule's own terms,
// both end arguments at or above -kChainsLargestEndArgument. Every value the chains hold
// (samples, ratios, powers of q) then lies within exp(+-A), A the larger end argument's
// magnitude (at least 56 res^2 / denom over 16 samples), so none is subnormal or infinite and
// loses the precision the rule's margin counts on.
constexpr double kChainsLargestEndArgument = 600.0;
bool gaussianChainsApply(const GaussianFormula& f, std::uint64_t count);

// Four chains, re-anchored on std::exp every 64 samples: sixteen steps of a lane keep the error
// near 2^-41, and a short off-grid pulse (a few dozen samples) takes three calls of it in all.
constexpr unsigned kChainLanes = 4;
constexpr std::uint64_t kChainBlock = 64;

// The steps of the ratios, q = g(i+2) g(i) / g(i+1)^2: q^4 from one lane's ratio to the next
// lane's, q^16 from one step of a lane to the next.
struct ChainSteps {
    double q4;
    double q16;
};
ChainSteps chainSteps(const ExpRecurrence& steps);

// The chains' starts at sample b, g[j] ~ g(b + j) and r[j] ~ g(b + j + 4) / g(b + j), from
// std::exp at b and the ratio there, every path alike.
void chainStarts(const GaussianFormula& f, const ExpRecurrence& steps, double q4, std::uint64_t b,
                 double* g, double* r);

#if PULSEWAVE_GAUSSIAN_LANES

// The scalar path's four chains as the lanes of one AVX2 vector: the same operations on the
// same values, so the same floats, with the rule's check done four lanes at a time. Only
// where gaussianChainsApply and the CPU has AVX2.
void gaussianChainsAvx2(const GaussianFormula& f, std::uint64_t count, float* out,
                        std::size_t stride);

#endif

}  // namespace pulsewave
