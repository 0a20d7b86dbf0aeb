#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/GaussianFormula.hpp"

// The wide paths exist where GCC's or Clang's x86-64 target attributes do.
#if defined(__GNUC__) && defined(__x86_64__)
#define PULSEWAVE_GAUSSIAN_LANES 1
#else
#define PULSEWAVE_GAUSSIAN_LANES 0
#endif

namespace pulsewave {

#if PULSEWAVE_GAUSSIAN_LANES

// gaussianRun's wide paths: eight (AVX-512) or four (AVX2) samples per vector, each argument
// computed as the formula computes it and its exp by a polynomial of known error; a lane whose
// float that error cannot settle takes std::exp. Where a run's arguments stay small, the
// AVX-512 path steps seven vectors of each 64 samples from the first by ratios. Call only where
// the CPU has the instructions.
void gaussianLanesAvx512(const GaussianFormula& f, std::uint64_t count, float* out,
                         std::size_t stride);
void gaussianLanesAvx2(const GaussianFormula& f, std::uint64_t count, float* out,
                       std::size_t stride);

// The lanes' exp alone, v[i] ~ exp(a[i]), for other kernels and the tests that hold it to its
// bound: within kExpLanesError relatively for a in [kExpLanesLowest, kExpLanesHighest], the
// arguments whose lanes may be taken (outside, std::exp gives the sample).
void expLanesAvx512(const double* a, double* v, std::size_t n);
void expLanesAvx2(const double* a, double* v, std::size_t n);

constexpr double kExpLanesError = 0x1p-45;
constexpr double kExpLanesLowest = -86.0;
constexpr double kExpLanesHighest = 88.0;

#endif

}  // namespace pulsewave
