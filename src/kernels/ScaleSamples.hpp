#pragma once

#include <complex>
#include <cstddef>

namespace pulsewave {

// dst[i] = cmul(src[i], scale) for i < n: each sample rounded once, as the scalar loop gives
// it, in the widest vectors the CPU has.
void scaleSamples(float* dst, const float* src, float scale, std::size_t n);
void scaleSamples(std::complex<float>* dst, const std::complex<float>* src,
                  std::complex<float> scale, std::size_t n);

}  // namespace pulsewave
