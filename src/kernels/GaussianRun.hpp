#pragma once

#include <cstddef>
#include <cstdint>

namespace pulsewave {

// out[i * stride] = float(std::exp(-(x * x) / denom)), x = i * res - c, for i < count: each
// value as the double-precision formula rounds to float, on the widest path the CPU has.
void gaussianRun(double c, double denom, double res, std::uint64_t count, float* out,
                 std::size_t stride);

// gaussianRun's paths, which give the same floats. Scalar steps ExpRecurrence's rule over
// four interleaved chains; AVX2 steps them as vector lanes (GaussianChains.hpp) where they
// apply; AVX-512, and AVX2 elsewhere, evaluate exp over vector lanes (GaussianLanes.hpp).
enum class GaussianPath { Scalar, Avx2, Avx512 };

bool gaussianPathSupported(GaussianPath path);
// AVX-512 where the CPU has it, else AVX2 with FMA, else Scalar: also the choice of the other
// kernels on the lanes' exp.
GaussianPath widestGaussianPath();

// gaussianRun on the given path, which the CPU must support.
void gaussianRunOn(GaussianPath path, double c, double denom, double res, std::uint64_t count,
                   float* out, std::size_t stride);

}  // namespace pulsewave
