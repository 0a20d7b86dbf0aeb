/*
 * Evaluates the pulse in local time tau, which is 0 at the window's start, so the centre lies at
 * tau = halfExtent. The two point functions subtract that shift themselves, while the block run is
 * handed it.
 */
#include "envelopes/primitives/SuperGaussian.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/SuperGaussianRun.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

// The base is built before halfExtent is set, so its bounds compute the extent from the arguments.
SuperGaussian::SuperGaussian(double t0, double w, float amp, double order)
    : WindowPrimitive(t0 - superGaussianHalfExtent(w, order),
                      t0 + superGaussianHalfExtent(w, order), amp),
      t0(t0),
      w(w),
      order(order),
      halfExtent(superGaussianHalfExtent(w, order)) {
    // t0 and amp stay out of the key because the shape depends on neither.
    setShapeKey({{w, kTimeQuantum}, {order, kTimeQuantum}});
}

double SuperGaussian::valueAt(double tau) const {
    return superGaussianValue(tau - halfExtent, w, order);
}

template <class T>
std::shared_ptr<Samples<T>> SuperGaussian::shape(double offset, std::uint64_t count,
                                                 double resolution) const {
    // The run's last argument is its step in floats: 1 for float, 2 for complex.
    auto out = makeSampleVector<T>(count);
    // A complex shape is the real one in its real parts; its imaginary parts stay zero.
    superGaussianRun(offset, halfExtent, w, order, resolution, count,
                     reinterpret_cast<float*>(out->data()), sizeof(T) / sizeof(float));
    return out;
}

template std::shared_ptr<Samples<float>> SuperGaussian::shape<float>(double, std::uint64_t,
                                                                     double) const;
template std::shared_ptr<Samples<std::complex<float>>> SuperGaussian::shape<std::complex<float>>(
    double, std::uint64_t, double) const;
double SuperGaussian::derivativeAt(double tau) const {
    return superGaussianDerivative(tau - halfExtent, w, order);
}

}  // namespace pulsewave
