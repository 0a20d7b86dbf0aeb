#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/GaussianRun.hpp"
#include "kernels/Resample.hpp"

namespace pulsewave {

// Whether the lanes of `path` may resample: the build has them and the CPU has AVX-512 F and DQ
// (Avx512) or AVX2 and FMA (Avx2). Scalar has no lanes.
bool resampleLanesSupported(GaussianPath path);
// The widest path resampleLanesSupported allows, AVX-512 first; Scalar where there is none.
GaussianPath widestResamplePath();

// dst[i] = float(Resampler<float>(x, n, kind).valueOf<kind>(at(i))) for i < count, eight
// (AVX-512) or four (AVX2) samples per vector, each through the same double operations: the
// same floats, bit for bit. Reads no x[k] outside [0, n). Returns false, writing nothing, where
// the lanes do not take the array: a path without lanes here, n < 2 (no segment to gather), or
// on AVX2 an array past its 32-bit gather indices.
bool linearLanes(GaussianPath path, const float* x, std::size_t n, const SamplePositions& at,
                 std::uint64_t count, float* dst);
// `slopes` are the cubic Resampler's own (Resampler::slopeValues()), n of them.
bool cubicLanes(GaussianPath path, const float* x, const double* slopes, std::size_t n,
                const SamplePositions& at, std::uint64_t count, float* dst);

}  // namespace pulsewave
