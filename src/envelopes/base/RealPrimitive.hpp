#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "envelopes/base/Envelope.hpp"

namespace pulsewave {

// Base of the real primitives: both shapes come from one template, Derived::shape<T>, the
// complex one holding the real value with imaginary part 0.
template <class Derived>
class RealPrimitive : public Defined<Derived, Envelope> {
public:
    std::shared_ptr<Samples<float>> realShape(double offset, std::uint64_t count,
                                              double resolution) const override {
        return self().template shape<float>(offset, count, resolution);
    }
    std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset, std::uint64_t count,
                                                               double resolution) const override {
        return self().template shape<std::complex<float>>(offset, count, resolution);
    }

protected:
    RealPrimitive(double start, double end, float amp)
        : Defined<Derived, Envelope>(start, end, false, amp) {}

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace pulsewave
