#pragma once

#include <cstddef>

namespace pulsewave {

// Copies src[0..n) to out, as doubles or rounded to floats, while checking that each value is
// finite, in one pass; returns the index of the first value that is not (out then holds at
// least the values before it), or n.
std::size_t copyFinite(const double* src, std::size_t n, double* out);
std::size_t copyFinite(const double* src, std::size_t n, float* out);

}  // namespace pulsewave
