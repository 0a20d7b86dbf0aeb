#pragma once

#include "instrument/FirstOrderCorrection.hpp"

namespace pulsewave {

// Inverse of a line whose step response overshoots as 1 + amplitude * exp(-t / tau).
// The exact inverse has the step response 1 - c exp(-t / (tau (1 + amplitude))),
// c = amplitude / (1 + amplitude); sampled step-invariantly with p = exp(-dt / (tau (1 + A))):
//   b = [1 / (1 + A), c - p],  a = [1, -p].
// Its pole p lies inside the unit circle for every grid step exactly when tau (1 + A) > 0.
class ExpCorrection : public FirstOrderCorrection {
public:
    // Refuses tau that is not finite and positive, and amplitude <= -1 (unstable).
    ExpCorrection(double amplitude, double tau);

    double amplitude() const { return amplitude_; }
    double tau() const { return tau_; }

    FilterCoefficients coefficients(double resolution) const override;
    std::string repr() const override;

private:
    double amplitude_;
    double tau_;
};

}  // namespace pulsewave
