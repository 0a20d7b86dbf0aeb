#pragma once

#include "envelopes/RealPrimitive.hpp"

namespace pulsewave {

// Flat pulse of height 1 over [t0, t0 + tlen).
class Rect : public RealPrimitive<Rect> {
public:
    Rect(double t0, double tlen, float amp);

    NodeRecord serializeParams() const override;

    double t0;
    double tlen;

private:
    friend class RealPrimitive<Rect>;
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count,
                                          double resolution) const;
};

}  // namespace pulsewave
