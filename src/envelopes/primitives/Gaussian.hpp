/*
 * Declares a real Gaussian pulse node whose sampling is a private template that the RealPrimitive
 * base calls for real and complex samples.
 */
#pragma once

#include "envelopes/base/RealPrimitive.hpp"

namespace pulsewave {

// Real Gaussian pulse: centre t0, full width at half maximum w, amplitude amp.
class Gaussian : public RealPrimitive<Gaussian> {
public:
    static constexpr NodeInfo kInfo{EnvType::Gaussian, "Gaussian"};
    struct Record {
        double t0;
        double w;
        float amp;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "Gaussian t0")(w, "Gaussian w")(amp, "Gaussian amp");
        }
    };

    Gaussian(double t0, double w, float amp);
    explicit Gaussian(const Record& r) : Gaussian(r.t0, r.w, r.amp) {}
    Record record() const { return {t0, w, amp}; }

    double t0;
    double w;
    // Standard deviation derived from w as w / sqrt(8 ln 2): w = 2.355 gives about 1. It is not
    // part of Record.
    double sigma;

private:
    friend class RealPrimitive<Gaussian>;
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;
};

}  // namespace pulsewave
