#include "envelopes/primitives/Triangle.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/ShapeMath.hpp"

namespace pulsewave {

Triangle::Triangle(double t0, double tlen, float amp, bool fall)
    : RealPrimitive(t0, t0 + tlen, amp), t0(t0), tlen(tlen), fall(fall) {
    setShapeKey({{tlen, kTimeQuantum}, {fall ? 1.0 : 0.0, 1.0}});
}

template <class T>
std::shared_ptr<Samples<T>> Triangle::shape(double offset, std::uint64_t count,
                                            double resolution) const {
    auto out = makeSampleVector<T>(count);
    T* dst = out->data();
    // The multiplication by `inside` (not a branch) keeps the NaN ramp of a zero tlen.
    if (fall) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const double tau = static_cast<double>(i) * resolution - offset;
            dst[i] = T(static_cast<float>((1.0 - tau / tlen) * insideSpan(tau, tlen)));
        }
    } else {
        for (std::uint64_t i = 0; i < count; ++i) {
            const double tau = static_cast<double>(i) * resolution - offset;
            dst[i] = T(static_cast<float>((tau / tlen) * insideSpan(tau, tlen)));
        }
    }
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Triangle.
template std::shared_ptr<Samples<float>> Triangle::shape<float>(double, std::uint64_t,
                                                                double) const;
template std::shared_ptr<Samples<std::complex<float>>> Triangle::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

}  // namespace pulsewave
