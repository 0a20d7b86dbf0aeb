/*
 * Validates the two parameters, then derives the filter coefficients anew for each grid step asked
 * for, so one object serves grids of different resolution.
 */
#include "instrument/ExpCorrection.hpp"

#include <cmath>
#include <stdexcept>

#include "instrument/PyRepr.hpp"

namespace pulsewave {

ExpCorrection::ExpCorrection(double amplitude, double tau) : amplitude_(amplitude), tau_(tau) {
    if (!(std::isfinite(tau) && tau > 0.0))
        throw std::invalid_argument("ExpCorrection tau must be finite and positive, got " +
                                    pyFloat(tau) + ".");
    if (!std::isfinite(amplitude))
        throw std::invalid_argument("ExpCorrection amplitude must be finite, got " +
                                    pyFloat(amplitude) + ".");
    // At -1 the divisor onePlus in coefficients would be 0; below it the exponent turns positive
    // and p exceeds 1.
    if (!(amplitude > -1.0))
        throw std::invalid_argument(
            "ExpCorrection amplitude " + pyFloat(amplitude) +
            " gives an unstable filter: its pole exp(-dt / (tau * (1 + amplitude))) lies on or "
            "outside the unit circle; expected amplitude > -1.");
}

FilterCoefficients ExpCorrection::coefficients(double resolution) const {
    requireResolution(resolution);
    const double onePlus = 1.0 + amplitude_;
    const double p = std::exp(-resolution / (tau_ * onePlus));
    // Both lists sum to 1 - p, so a constant input settles at its own value. With amplitude 0 they
    // are equal, and the filter changes nothing.
    return {{1.0 / onePlus, amplitude_ / onePlus - p}, {1.0, -p}};
}

std::string ExpCorrection::repr() const {
    return "ExpCorrection(amplitude=" + pyFloat(amplitude_) + ", tau=" + pyFloat(tau_) + ")";
}

}  // namespace pulsewave
