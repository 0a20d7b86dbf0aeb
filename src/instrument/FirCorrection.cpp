/*
 * Holds a checked list of taps and hands them out as transfer-function coefficients or as a fresh
 * FirKernel. The grid step is validated but does not alter the taps.
 */
#include "instrument/FirCorrection.hpp"

#include <cmath>
#include <stdexcept>

#include "instrument/FirKernel.hpp"
#include "instrument/PyRepr.hpp"

namespace pulsewave {

FirCorrection::FirCorrection(std::vector<double> taps) : taps_(std::move(taps)) {
    // With no taps the unsigned taps_.size() - 1 in stateSize() would wrap around to a huge
    // number.
    if (taps_.empty()) throw std::invalid_argument("FirCorrection needs at least one tap, got 0.");
    for (std::size_t k = 0; k < taps_.size(); ++k)
        if (!std::isfinite(taps_[k]))
            throw std::invalid_argument("FirCorrection taps must be finite, got " +
                                        pyFloat(taps_[k]) + " at index " + std::to_string(k) + ".");
}

FilterCoefficients FirCorrection::coefficients(double resolution) const {
    requireResolution(resolution);
    return {taps_, {1.0}};
}

std::unique_ptr<FilterKernel> FirCorrection::kernel(double resolution) const {
    requireResolution(resolution);
    return std::make_unique<FirKernel>(taps_);
}

// Taps 1 and -0.5 read as FirCorrection([1.0, -0.5]).
std::string FirCorrection::repr() const {
    std::string s = "FirCorrection([";
    for (std::size_t k = 0; k < taps_.size(); ++k) s += (k ? ", " : "") + pyFloat(taps_[k]);
    return s + "])";
}

}  // namespace pulsewave
