#pragma once

#include <cstddef>
#include <cstdint>

namespace pulsewave {

// out[i * stride] = float(superGaussianValue(i * res - offset - halfExtent, w, order)) for
// i < count: each value as the double-precision formula rounds to float, over AVX-512 lanes
// where the CPU has them and 2 * order is a whole power the lanes can take by products.
void superGaussianRun(double offset, double halfExtent, double w, double order, double res,
                      std::uint64_t count, float* out, std::size_t stride);

// superGaussianRun on the lanes where `wide` (and expLanesSupported()) and the power allows
// them, else by the formula sample by sample.
void superGaussianRunOn(bool wide, double offset, double halfExtent, double w, double order,
                        double res, std::uint64_t count, float* out, std::size_t stride);

}  // namespace pulsewave
