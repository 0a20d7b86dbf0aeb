#pragma once

#include "envelopes/WindowPrimitive.hpp"

namespace pulsewave {

// Raised cosine (Hann window) over the closed span [t0, t0 + tlen].
class Hann : public WindowPrimitive<Hann> {
public:
    Hann(double t0, double tlen, float amp);

    NodeRecord serializeParams() const override;
    double valueAt(double tau) const;
    double derivativeAt(double tau) const;

    double t0;
    double tlen;
};

}  // namespace pulsewave
