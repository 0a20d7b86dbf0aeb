#pragma once

#include "envelopes/RealPrimitive.hpp"

namespace pulsewave {

// Real Gaussian pulse: centre t0, full width at half maximum w, amplitude amp.
class Gaussian : public RealPrimitive<Gaussian> {
public:
    Gaussian(double t0, double w, float amp);

    NodeRecord serializeParams() const override;

    double t0;
    double w;
    double sigma;

private:
    friend class RealPrimitive<Gaussian>;
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count,
                                          double resolution) const;
};

}  // namespace pulsewave
