#pragma once

#include "envelopes/WindowPrimitive.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

// Kaiser window of shape parameter beta over the closed span [t0, t0 + tlen].
class Kaiser : public WindowPrimitive<Kaiser> {
public:
    Kaiser(double t0, double tlen, float amp, double beta);

    NodeRecord serializeParams() const override;
    double valueAt(double tau) const;
    double derivativeAt(double tau) const;

    double t0;
    double tlen;
    double beta;

private:
    KaiserKernel kernel;
};

}  // namespace pulsewave
