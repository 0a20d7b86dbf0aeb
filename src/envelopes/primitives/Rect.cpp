/*
 * Samples a flat pulse of unit height onto a uniform grid, as real or complex values; the
 * amplitude goes to the base class and does not enter the shape.
 */
#include "envelopes/primitives/Rect.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "envelopes/primitives/Triangle.hpp"
#include "kernels/ShapeMath.hpp"

namespace pulsewave {

Rect::Rect(double t0, double tlen, float amp)
    : RealPrimitive(t0, t0 + tlen, amp), t0(t0), tlen(tlen) {
    // Only the length is keyed, because shape() reads neither t0 nor amp.
    setShapeKey({{tlen, kTimeQuantum}});
}

template <class T>
std::shared_ptr<Samples<T>> Rect::shape(double offset, std::uint64_t count,
                                        double resolution) const {
    auto out = makeSampleVector<T>(count);
    T* dst = out->data();
    for (std::uint64_t i = 0; i < count; ++i) {
        // Time since the pulse start: with resolution 1, offset 0.5 and tlen 4, samples 1 to 4
        // fall inside.
        const double tau = static_cast<double>(i) * resolution - offset;
        dst[i] = T(static_cast<float>(insideSpan(tau, tlen)));
    }
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Rect.
template std::shared_ptr<Samples<float>> Rect::shape<float>(double, std::uint64_t, double) const;
template std::shared_ptr<Samples<std::complex<float>>> Rect::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

}  // namespace pulsewave
