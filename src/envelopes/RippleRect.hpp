#pragma once

#include "envelopes/RealPrimitive.hpp"

namespace pulsewave {

// Rectangle over [t0, t0 + tlen) whose height carries two sine and two cosine ripples,
// convolved with a Gaussian kernel of full width at half maximum w.
class RippleRect : public RealPrimitive<RippleRect> {
public:
    RippleRect(double t0, double tlen, float amp, double w, double ripple0, double ripple1,
               double ripple2, double ripple3);

    NodeRecord serializeParams() const override;

    double t0;
    double tlen;
    double w;
    double ripple0;
    double ripple1;
    double ripple2;
    double ripple3;

private:
    friend class RealPrimitive<RippleRect>;
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count,
                                          double resolution) const;
};

}  // namespace pulsewave
