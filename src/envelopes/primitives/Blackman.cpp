/*
 * Builds a Blackman window and evaluates its value and slope through the shared window kernels;
 * only tlen enters the shape key, so position and amplitude do not.
 */
#include "envelopes/primitives/Blackman.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

Blackman::Blackman(double t0, double tlen, float amp)
    : WindowPrimitive(t0, t0 + tlen, amp), t0(t0), tlen(tlen) {
    setShapeKey({{tlen, kTimeQuantum}});
}

double Blackman::valueAt(double tau) const { return blackmanValue(tau, tlen); }
double Blackman::derivativeAt(double tau) const { return blackmanDerivative(tau, tlen); }

}  // namespace pulsewave
