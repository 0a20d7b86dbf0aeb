/*
 * Checks the two time constants and turns them into one zero and one pole for a given grid step.
 * The inherited kernel() runs the result as a first-order recursion.
 */
#include "instrument/HighPassCorrection.hpp"

#include <cmath>
#include <stdexcept>

#include "instrument/PyRepr.hpp"

namespace pulsewave {

HighPassCorrection::HighPassCorrection(double tau, double horizon) : tau_(tau), horizon_(horizon) {
    if (!(std::isfinite(tau) && tau > 0.0))
        throw std::invalid_argument("HighPassCorrection tau must be finite and positive, got " +
                                    pyFloat(tau) + ".");
    if (!(std::isfinite(horizon) && horizon > 0.0))
        throw std::invalid_argument(
            "HighPassCorrection horizon " + pyFloat(horizon) +
            " gives an unstable filter: its pole exp(-dt / horizon) must lie inside the unit "
            "circle; expected a finite, positive horizon.");
}

FilterCoefficients HighPassCorrection::coefficients(double resolution) const {
    requireResolution(resolution);
    // With step 1, tau 100 and horizon 10000, p is about 0.99005 and q about 0.99990, so a
    // constant input settles near (1 - p) / (1 - q), about 99.5 times its value. Equal time
    // constants cancel.
    const double p = std::exp(-resolution / tau_);
    const double q = std::exp(-resolution / horizon_);
    return {{1.0, -p}, {1.0, -q}};
}

std::string HighPassCorrection::repr() const {
    return "HighPassCorrection(tau=" + pyFloat(tau_) + ", horizon=" + pyFloat(horizon_) + ")";
}

}  // namespace pulsewave
