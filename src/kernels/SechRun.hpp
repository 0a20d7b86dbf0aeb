#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/GaussianRun.hpp"

namespace pulsewave {

// out[i * stride] = float(sechValue(i * res - offset - sixW, tauW)) for i < count: each value
// as the double-precision formula rounds to float, over the widest lanes the CPU has.
void sechRun(double offset, double sixW, double tauW, double res, std::uint64_t count, float* out,
             std::size_t stride);

// sechRun on AVX-512 or AVX2 lanes, or by the formula sample by sample (Scalar); the CPU must
// support the path (gaussianPathSupported).
void sechRunOn(GaussianPath path, double offset, double sixW, double tauW, double res,
               std::uint64_t count, float* out, std::size_t stride);

}  // namespace pulsewave
