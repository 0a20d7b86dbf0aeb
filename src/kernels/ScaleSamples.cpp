#include "kernels/ScaleSamples.hpp"

#include <cstdint>

#include "kernels/ComplexOps.hpp"

namespace pulsewave {

// No fused multiply-add anywhere in the build, so every clone rounds the same products.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void scaleSamples(float* dst, const float* src, float scale, std::size_t n) {
    // Stores from a cache line's start on: a vector store across two lines costs two.
    std::size_t i = 0;
    for (; i < n && reinterpret_cast<std::uintptr_t>(dst + i) % 64 != 0; ++i)
        dst[i] = src[i] * scale;
    for (; i < n; ++i) dst[i] = src[i] * scale;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void scaleSamples(std::complex<float>* dst, const std::complex<float>* src,
                  std::complex<float> scale, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = cmul(src[i], scale);
}

}  // namespace pulsewave
