#pragma once

#include <cstddef>
#include <cstdint>

namespace pulsewave {

// out[i * stride] = float(std::exp(-(x * x) / denom)), x = i * res - c, for i < count: each
// value as the double-precision formula rounds to float, computed by ExpRecurrence's rule
// (a stepped value is taken only where it rounds like the exact one) over four interleaved
// chains, so that the steps of one chain wait on nothing of the others.
void gaussianRun(double c, double denom, double res, std::uint64_t count, float* out,
                 std::size_t stride);

}  // namespace pulsewave
