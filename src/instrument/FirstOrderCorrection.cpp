/*
 * Builds the kernel from the subclass's coefficients; a[0] is not passed on, so it must be 1.
 */
#include "instrument/FirstOrderCorrection.hpp"

#include "instrument/FirstOrderIir.hpp"

namespace pulsewave {

std::unique_ptr<FilterKernel> FirstOrderCorrection::kernel(double resolution) const {
    const FilterCoefficients c = coefficients(resolution);
    return std::make_unique<FirstOrderIir>(c.b[0], c.b[1], c.a[1]);
}

}  // namespace pulsewave
