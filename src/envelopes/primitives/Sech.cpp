/*
 * Evaluates a sech pulse from times counted from its start, which lies 6 w before the centre,
 * hence the 6 * w subtracted in both methods.
 */
#include "envelopes/primitives/Sech.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

Sech::Sech(double t0, double w, float amp)
    : WindowPrimitive(t0 - 6 * w, t0 + 6 * w, amp), t0(t0), w(w), tauW(sechWidthScale(w)) {
    setShapeKey({{w, kTimeQuantum}});
}

double Sech::valueAt(double tau) const { return sechValue(tau - 6 * w, tauW); }
double Sech::derivativeAt(double tau) const { return sechDerivative(tau - 6 * w, tauW); }

}  // namespace pulsewave
