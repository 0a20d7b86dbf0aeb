#pragma once

#include "envelopes/WindowPrimitive.hpp"

namespace pulsewave {

// Super-Gaussian exp(-ln 2 |2 (t - t0) / w|^(2 order)): centre t0, full width at half
// maximum w for every order; cut where it has fallen to 2^-36.
class SuperGaussian : public WindowPrimitive<SuperGaussian> {
public:
    SuperGaussian(double t0, double w, float amp, double order);

    NodeRecord serializeParams() const override;
    double valueAt(double tau) const;
    double derivativeAt(double tau) const;

    double t0;
    double w;
    double order;
    double halfExtent;
};

}  // namespace pulsewave
