#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "envelopes/Differentiable.hpp"
#include "envelopes/RealPrimitive.hpp"

namespace pulsewave {

// Base of the real windows given by a closed form: Derived supplies valueAt(tau) and
// derivativeAt(tau), tau being the time after the envelope's start, both in double.
template <class Derived>
class WindowPrimitive : public RealPrimitive<WindowPrimitive<Derived>>, public Differentiable {
public:
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count,
                                          double resolution) const {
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
    using RealPrimitive<WindowPrimitive<Derived>>::RealPrimitive;

private:
    static double tauOf(std::uint64_t i, double offset, double resolution) {
        return static_cast<double>(i) * resolution - offset;
    }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace pulsewave
