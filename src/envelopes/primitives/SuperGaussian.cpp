/*
 * Evaluates a super-Gaussian from times counted from its start, subtracting halfExtent, the same
 * distance that sets both ends, so that the kernels get times from the centre.
 */
#include "envelopes/primitives/SuperGaussian.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

SuperGaussian::SuperGaussian(double t0, double w, float amp, double order)
    : WindowPrimitive(t0 - superGaussianHalfExtent(w, order),
                      t0 + superGaussianHalfExtent(w, order), amp),
      t0(t0),
      w(w),
      order(order),
      halfExtent(superGaussianHalfExtent(w, order)) {
    // Both w and order change the curve; t0 only moves it and stays out.
    setShapeKey({{w, kTimeQuantum}, {order, kTimeQuantum}});
}

double SuperGaussian::valueAt(double tau) const {
    return superGaussianValue(tau - halfExtent, w, order);
}
double SuperGaussian::derivativeAt(double tau) const {
    return superGaussianDerivative(tau - halfExtent, w, order);
}

}  // namespace pulsewave
