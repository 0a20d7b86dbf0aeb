/*
 * Samples a linear ramp as a height-1 shape, falling or rising by a flag fixed at construction.
 * The amplitude stays out of the samples and the key, while the record carries it along with the
 * position.
 */
#include "envelopes/Triangle.hpp"

#include <cmath>

#include "envelopes/Constants.hpp"
#include "serial/RecordIO.hpp"

namespace pulsewave {

Triangle::Triangle(double t0, double tlen, float amp, bool fall)
    : RealPrimitive(t0, t0 + tlen, false, amp, "Triangle"), t0(t0), tlen(tlen), fall(fall) {
    // The direction is part of the key; without it, a rising and a falling ramp of equal length
    // would share one.
    setShapeKey({{tlen, kTimeQuantum}, {fall ? 1.0 : 0.0, 1.0}});
    envType = EnvType::Triangle;
}

template <class T>
std::shared_ptr<std::vector<T>> Triangle::shape(double offset, std::uint64_t count,
                                                double resolution) const {
    auto out = makeSampleVector<T>(count);
    T* dst = out->data();
    // The multiplication by `inside` (not a branch) keeps the NaN ramp of a zero tlen.
    if (fall) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const double tau = static_cast<double>(i) * resolution - offset;
            // For a zero tlen the quotient is NaN or infinite, and either one times 0 gives NaN.
            dst[i] = T(static_cast<float>((1.0 - tau / tlen) * insideSpan(tau, tlen)));
        }
    } else {
        for (std::uint64_t i = 0; i < count; ++i) {
            const double tau = static_cast<double>(i) * resolution - offset;
            // With tlen 4, resolution 1 and offset 0 this gives 0, 0.25, 0.5, 0.75, then 0: the
            // peak of 1 falls on the excluded end.
            dst[i] = T(static_cast<float>((tau / tlen) * insideSpan(tau, tlen)));
        }
    }
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Triangle.
template std::shared_ptr<std::vector<float>> Triangle::shape<float>(double, std::uint64_t,
                                                                    double) const;
template std::shared_ptr<std::vector<std::complex<float>>> Triangle::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

NodeRecord Triangle::serializeParams() const {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(EnvType::Triangle));
    appendF64(rec.bytes, t0);
    appendF64(rec.bytes, tlen);
    appendF32(rec.bytes, amp);
    appendU8(rec.bytes, fall ? 1 : 0);
    return rec;
}

}  // namespace pulsewave
