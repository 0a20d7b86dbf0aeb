#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/Windows.hpp"

namespace pulsewave {

// out[i * stride] = float(kernel.value(i * res - offset)) for i < count: each value as the
// double-precision formula rounds to float, over AVX-512 lanes where the CPU has them.
void kaiserRun(const KaiserKernel& kernel, double offset, double res, std::uint64_t count,
               float* out, std::size_t stride);

// kaiserRun on the lanes where `wide` (and expLanesSupported()), else by the formula.
void kaiserRunOn(bool wide, const KaiserKernel& kernel, double offset, double res,
                 std::uint64_t count, float* out, std::size_t stride);

}  // namespace pulsewave
