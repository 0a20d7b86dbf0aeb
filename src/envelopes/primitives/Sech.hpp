#pragma once

#include "envelopes/base/WindowPrimitive.hpp"

namespace pulsewave {

// Hyperbolic secant pulse: centre t0, full width at half maximum w, cut at t0 +- 6 w.
class Sech : public WindowPrimitive<Sech> {
public:
    static constexpr NodeInfo kInfo{EnvType::Sech, "Sech"};
    struct Record {
        double t0;
        double w;
        float amp;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "Sech t0")(w, "Sech w")(amp, "Sech amp");
        }
    };

    Sech(double t0, double w, float amp);
    explicit Sech(const Record& r) : Sech(r.t0, r.w, r.amp) {}
    Record record() const { return {t0, w, amp}; }

    double valueAt(double tau) const;
    double derivativeAt(double tau) const;
    // valueAt at every sample, over vector lanes where the CPU has them.
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;

    double t0;
    double w;
    double tauW;  // w / (2 acosh 2)
};

}  // namespace pulsewave
