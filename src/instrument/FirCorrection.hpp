#pragma once

#include <vector>

#include "instrument/Predistortion.hpp"

namespace pulsewave {

// y[n] = sum over k of taps[k] x[n - k]: b = taps, a = [1]. The taps hold for any grid step.
class FirCorrection : public Predistortion {
public:
    // Refuses an empty list and non-finite taps.
    explicit FirCorrection(std::vector<double> taps);

    const std::vector<double>& taps() const { return taps_; }

    FilterCoefficients coefficients(double resolution) const override;
    std::unique_ptr<FilterKernel> kernel(double resolution) const override;
    std::size_t stateSize() const override { return taps_.size() - 1; }
    std::string repr() const override;

private:
    std::vector<double> taps_;
};

}  // namespace pulsewave
