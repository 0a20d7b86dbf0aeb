#pragma once

#include "envelopes/WindowPrimitive.hpp"

namespace pulsewave {

// Blackman window over the closed span [t0, t0 + tlen].
class Blackman : public WindowPrimitive<Blackman> {
public:
    Blackman(double t0, double tlen, float amp);

    NodeRecord serializeParams() const override;
    double valueAt(double tau) const;
    double derivativeAt(double tau) const;

    double t0;
    double tlen;
};

}  // namespace pulsewave
