#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/GaussianLanes.hpp"
#include "kernels/Resample.hpp"

namespace pulsewave {

// Whether linearLanesAvx512 may be called: the build has it and the CPU has AVX-512 F and DQ.
bool linearLanesSupported();

#if PULSEWAVE_GAUSSIAN_LANES

// dst[i] = float(Resampler<float>(x, n, Linear).valueOf<Linear>(at(i))) for i < count, eight
// samples per vector, each through the same double operations: the same floats, bit for bit.
// Needs n >= 2 (n == 1 has no segment to gather). Reads no x[k] outside [0, n).
void linearLanesAvx512(const float* x, std::size_t n, const SamplePositions& at,
                       std::uint64_t count, float* dst);

#endif

}  // namespace pulsewave
