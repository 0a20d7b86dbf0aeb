#pragma once

#include <complex>

namespace pulsewave {

// Textbook single-precision product; std::complex's operator* adds NaN recovery
// that would change results and cost speed.
inline std::complex<float> cmul(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline float cmul(float a, float b) { return a * b; }

}  // namespace pulsewave
