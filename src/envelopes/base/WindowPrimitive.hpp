#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "envelopes/base/Differentiable.hpp"
#include "envelopes/base/RealPrimitive.hpp"

namespace pulsewave {

// Base of the real windows given by a closed form: Derived supplies valueAt(tau) and
// derivativeAt(tau), tau being the time after the envelope's start, both in double; every
// sample is valueAt rounded to float once.
template <class Derived>
class WindowPrimitive : public RealPrimitive<Derived>, public Differentiable {
public:
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const {
        auto out = makeSampleVector<T>(count);
        T* dst = out->data();
        for (std::uint64_t i = 0; i < count; ++i)
            dst[i] = T(static_cast<float>(self().valueAt(tauOf(i, offset, resolution))));
        return out;
    }

    std::vector<double> derivativeShape(double offset, std::uint64_t count,
                                        double resolution) const override {
        std::vector<double> out(count);
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] = self().derivativeAt(tauOf(i, offset, resolution));
        return out;
    }

protected:
    WindowPrimitive(double start, double end, float amp)
        : RealPrimitive<Derived>(start, end, amp) {}

private:
    static double tauOf(std::uint64_t i, double offset, double resolution) {
        return static_cast<double>(i) * resolution - offset;
    }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace pulsewave
