#pragma once

#include <cstddef>
#include <cstdint>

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

#if PULSEWAVE_GAUSSIAN_LANES

// The scalar path's four chains as the lanes of one AVX2 vector: the same operations on the
// same values, so the same floats, with the rule's check done four lanes at a time. Only
// where gaussianChainsApply and the CPU has AVX2.
void gaussianChainsAvx2(const GaussianFormula& f, std::uint64_t count, float* out,
                        std::size_t stride);

#endif

}  // namespace pulsewave
