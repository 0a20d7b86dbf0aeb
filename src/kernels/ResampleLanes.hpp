#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/GaussianLanes.hpp"
#include "kernels/Resample.hpp"

namespace pulsewave {

// Whether the lanes below may be called: the build has them and the CPU has AVX-512 F and DQ.
bool resampleLanesSupported();

#if PULSEWAVE_GAUSSIAN_LANES

// dst[i] = float(Resampler<float>(x, n, kind).valueOf<kind>(at(i))) for i < count, eight
// samples per vector, each through the same double operations: the same floats, bit for bit.
// Need n >= 2 (n == 1 has no segment to gather). Read no x[k] outside [0, n).
void linearLanesAvx512(const float* x, std::size_t n, const SamplePositions& at,
                       std::uint64_t count, float* dst);
// `slopes` are the cubic Resampler's own (Resampler::slopeValues()), n of them.
void cubicLanesAvx512(const float* x, const double* slopes, std::size_t n,
                      const SamplePositions& at, std::uint64_t count, float* dst);

#endif

}  // namespace pulsewave
