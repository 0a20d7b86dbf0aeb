/*
 * Builds a window from tlen and beta; the kernel made from those two in the constructor answers
 * later value and derivative queries.
 */
#include "envelopes/primitives/Kaiser.hpp"

#include <cmath>

#include "common/Constants.hpp"

namespace pulsewave {

Kaiser::Kaiser(double t0, double tlen, float amp, double beta)
    : WindowPrimitive(t0, t0 + tlen, amp), t0(t0), tlen(tlen), beta(beta), kernel(tlen, beta) {
    setShapeKey({{tlen, kTimeQuantum}, {beta, kTimeQuantum}});
}

double Kaiser::valueAt(double tau) const { return kernel.value(tau); }
double Kaiser::derivativeAt(double tau) const { return kernel.derivative(tau); }

}  // namespace pulsewave
