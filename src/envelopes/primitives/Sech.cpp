/*
 * Evaluates a hyperbolic secant pulse and its slope at times measured from the start of its cut
 * span; shape() fills whole arrays through sechRun, valueAt() gives single points.
 */
#include "envelopes/primitives/Sech.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/SechRun.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

Sech::Sech(double t0, double w, float amp)
    : WindowPrimitive(t0 - 6 * w, t0 + 6 * w, amp), t0(t0), w(w), tauW(sechWidthScale(w)) {
    setShapeKey({{w, kTimeQuantum}});
}

// The centre lies 6 w after the start, so tau = 6 w is the peak. Half a width later, w/2 divided
// by tauW is acosh 2, where the secant is 1/2.
double Sech::valueAt(double tau) const { return sechValue(tau - 6 * w, tauW); }

template <class T>
std::shared_ptr<Samples<T>> Sech::shape(double offset, std::uint64_t count,
                                        double resolution) const {
    auto out = makeSampleVector<T>(count);
    // A complex shape is the real one in its real parts; its imaginary parts stay zero.
    sechRun(offset, 6 * w, tauW, resolution, count, reinterpret_cast<float*>(out->data()),
            sizeof(T) / sizeof(float));
    return out;
}

template std::shared_ptr<Samples<float>> Sech::shape<float>(double, std::uint64_t, double) const;
template std::shared_ptr<Samples<std::complex<float>>> Sech::shape<std::complex<float>>(
    double, std::uint64_t, double) const;
double Sech::derivativeAt(double tau) const { return sechDerivative(tau - 6 * w, tauW); }

}  // namespace pulsewave
