#pragma once

#include "instrument/FirstOrderCorrection.hpp"

namespace pulsewave {

// Inverse of a high-pass (bias-tee) line whose step response decays as exp(-t / tau). The exact
// inverse integrates (a pole at z = 1, unstable), so the correction leaks with time constant
// `horizon`: the corrected step response decays as exp(-t / horizon) instead. With
// p = exp(-dt / tau) and q = exp(-dt / horizon):
//   b = [1, -p],  a = [1, -q].
class HighPassCorrection : public FirstOrderCorrection {
public:
    // Refuses tau and horizon that are not finite and positive; an infinite horizon is the
    // pole on the unit circle.
    HighPassCorrection(double tau, double horizon);

    double tau() const { return tau_; }
    double horizon() const { return horizon_; }

    FilterCoefficients coefficients(double resolution) const override;
    std::string repr() const override;

private:
    double tau_;
    double horizon_;
};

}  // namespace pulsewave
