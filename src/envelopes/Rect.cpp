/*
 * Samples a flat pulse as a height-1 shape; t0 and amp stay out of both the samples and the shape
 * key.
 */
#include "envelopes/Rect.hpp"

#include <cmath>

#include "envelopes/Constants.hpp"
#include "envelopes/Triangle.hpp"
#include "serial/RecordIO.hpp"

namespace pulsewave {

Rect::Rect(double t0, double tlen, float amp)
    : RealPrimitive(t0, t0 + tlen, false, amp, "Rect"), t0(t0), tlen(tlen) {
    // Position and amplitude are left out, so rectangles differing only in those have the same
    // key.
    setShapeKey({{tlen, kTimeQuantum}});
    envType = EnvType::Rect;
}

template <class T>
std::shared_ptr<std::vector<T>> Rect::shape(double offset, std::uint64_t count,
                                            double resolution) const {
    auto out = makeSampleVector<T>(count);
    T* dst = out->data();
    for (std::uint64_t i = 0; i < count; ++i) {
        const double tau = static_cast<double>(i) * resolution - offset;
        // The end is exclusive: with tlen 3, resolution 1 and offset 0, samples 0 to 2 are 1 and
        // sample 3 is 0.
        dst[i] = T(static_cast<float>(insideSpan(tau, tlen)));
    }
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Rect.
template std::shared_ptr<std::vector<float>> Rect::shape<float>(double, std::uint64_t,
                                                                double) const;
template std::shared_ptr<std::vector<std::complex<float>>> Rect::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

// The fields have no names or separators, so their order and widths are the format.
NodeRecord Rect::serializeParams() const {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(EnvType::Rect));
    appendF64(rec.bytes, t0);
    appendF64(rec.bytes, tlen);
    appendF32(rec.bytes, amp);
    return rec;
}

}  // namespace pulsewave
