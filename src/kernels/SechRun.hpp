#pragma once

#include <cstddef>
#include <cstdint>

namespace pulsewave {

// out[i * stride] = float(sechValue(i * res - offset - sixW, tauW)) for i < count: each value
// as the double-precision formula rounds to float, over AVX-512 lanes where the CPU has them.
void sechRun(double offset, double sixW, double tauW, double res, std::uint64_t count, float* out,
             std::size_t stride);

// sechRun on the lanes (`wide`, where expLanesSupported()) or the formula sample by sample.
void sechRunOn(bool wide, double offset, double sixW, double tauW, double res, std::uint64_t count,
               float* out, std::size_t stride);

}  // namespace pulsewave
