/*
 * Builds a window that starts at t0 and lasts tlen, handing value and slope at tau to the shared
 * Hann functions with tlen as the span.
 */
#include "envelopes/primitives/Hann.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

Hann::Hann(double t0, double tlen, float amp)
    : WindowPrimitive(t0, t0 + tlen, amp), t0(t0), tlen(tlen) {
    setShapeKey({{tlen, kTimeQuantum}});
}

double Hann::valueAt(double tau) const { return hannValue(tau, tlen); }
double Hann::derivativeAt(double tau) const { return hannDerivative(tau, tlen); }

}  // namespace pulsewave
