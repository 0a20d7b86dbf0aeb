#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/GaussianRun.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

// out[i * stride] = float(kernel.value(i * res - offset)) for i < count: each value as the
// double-precision formula rounds to float, over the widest lanes the CPU has.
void kaiserRun(const KaiserKernel& kernel, double offset, double res, std::uint64_t count,
               float* out, std::size_t stride);

// kaiserRun on AVX-512 or AVX2 lanes, or by the formula sample by sample (Scalar); the CPU
// must support the path (gaussianPathSupported).
void kaiserRunOn(GaussianPath path, const KaiserKernel& kernel, double offset, double res,
                 std::uint64_t count, float* out, std::size_t stride);

}  // namespace pulsewave
