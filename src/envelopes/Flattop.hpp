#pragma once

#include "envelopes/RealPrimitive.hpp"

namespace pulsewave {

// Rectangle over [t0, t0 + tlen) whose left and right edges are smoothed by Gaussian kernels
// of full width at half maximum w_left and w_right.
class Flattop : public RealPrimitive<Flattop> {
public:
    Flattop(double t0, double tlen, double w_left, double w_right, float amp);

    NodeRecord serializeParams() const override;

    double t0;
    double tlen;
    double w_left;
    double w_right;
    double kLeft;
    double kRight;

private:
    friend class RealPrimitive<Flattop>;
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count,
                                          double resolution) const;
};

}  // namespace pulsewave
