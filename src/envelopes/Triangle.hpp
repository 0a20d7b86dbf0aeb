#pragma once

#include "envelopes/RealPrimitive.hpp"

namespace pulsewave {

// Linear ramp over [t0, t0 + tlen): falling from 1 or rising from 0.
class Triangle : public RealPrimitive<Triangle> {
public:
    Triangle(double t0, double tlen, float amp, bool fall);

    NodeRecord serializeParams() const override;

    double t0;
    double tlen;
    bool fall;

private:
    friend class RealPrimitive<Triangle>;
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count,
                                          double resolution) const;
};

// 1.0 when tau lies in [0, tlen), else 0.0 (also for a NaN tau).
inline double insideSpan(double tau, double tlen) { return (tau >= 0 && tlen > tau) ? 1.0 : 0.0; }

}  // namespace pulsewave
