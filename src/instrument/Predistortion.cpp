/*
 * Guards the grid step from which filters derive their coefficients; zero, negative, infinite and
 * NaN steps are refused.
 */
#include "instrument/Predistortion.hpp"

#include <cmath>
#include <stdexcept>

#include "instrument/PyRepr.hpp"

namespace pulsewave {

void requireResolution(double resolution) {
    if (!(std::isfinite(resolution) && resolution > 0.0))
        throw std::invalid_argument("Filter resolution must be finite and positive, got " +
                                    pyFloat(resolution) + ".");
}

}  // namespace pulsewave
