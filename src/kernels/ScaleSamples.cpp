#include "kernels/ScaleSamples.hpp"

#include <cstdint>

#include "kernels/ComplexOps.hpp"

namespace pulsewave {

namespace {

// No fused multiply-add anywhere in the build, so every clone rounds the same products.
// The clones stay internal: the exported functions below call them directly.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void scaleReal(float* dst, const float* src, float scale, std::size_t n) {
    // Stores from a cache line's start on: a vector store across two lines costs two.
    std::size_t i = 0;
    for (; i < n && reinterpret_cast<std::uintptr_t>(dst + i) % 64 != 0; ++i)
        dst[i] = src[i] * scale;
    for (; i < n; ++i) dst[i] = src[i] * scale;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void scaleComplex(std::complex<float>* dst, const std::complex<float>* src,
                  std::complex<float> scale, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = cmul(src[i], scale);
}

}  // namespace

void scaleSamples(float* dst, const float* src, float scale, std::size_t n) {
    scaleReal(dst, src, scale, n);
}

void scaleSamples(std::complex<float>* dst, const std::complex<float>* src,
                  std::complex<float> scale, std::size_t n) {
    scaleComplex(dst, src, scale, n);
}

}  // namespace pulsewave
