#pragma once

#include "envelopes/WindowPrimitive.hpp"

namespace pulsewave {

// Hyperbolic secant pulse: centre t0, full width at half maximum w, cut at t0 +- 6 w.
class Sech : public WindowPrimitive<Sech> {
public:
    Sech(double t0, double w, float amp);

    NodeRecord serializeParams() const override;
    double valueAt(double tau) const;
    double derivativeAt(double tau) const;

    double t0;
    double w;
    double tauW;  // w / (2 acosh 2)
};

}  // namespace pulsewave
