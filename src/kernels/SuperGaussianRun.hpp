#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/GaussianRun.hpp"

namespace pulsewave {

// out[i * stride] = float(superGaussianValue(i * res - offset - halfExtent, w, order)) for
// i < count: each value as the double-precision formula rounds to float, over the widest lanes
// the CPU has where 2 * order is a whole power the lanes can take by products.
void superGaussianRun(double offset, double halfExtent, double w, double order, double res,
                      std::uint64_t count, float* out, std::size_t stride);

// superGaussianRun on AVX-512 or AVX2 lanes where the power allows them, else (and on Scalar)
// by the formula sample by sample; the CPU must support the path (gaussianPathSupported).
void superGaussianRunOn(GaussianPath path, double offset, double halfExtent, double w, double order,
                        double res, std::uint64_t count, float* out, std::size_t stride);

}  // namespace pulsewave
