/*
 * Declares the Hann pulse, whose value and derivative are plain functions of tau and tlen, so the
 * class adds no derived field of its own.
 */
#pragma once

#include "envelopes/base/WindowPrimitive.hpp"

namespace pulsewave {

// Raised cosine (Hann window) over the closed span [t0, t0 + tlen].
class Hann : public WindowPrimitive<Hann> {
public:
    static constexpr NodeInfo kInfo{EnvType::Hann, "Hann"};
    struct Record {
        double t0;
        double tlen;
        float amp;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "Hann t0")(tlen, "Hann tlen")(amp, "Hann amp");
        }
    };

    Hann(double t0, double tlen, float amp);
    explicit Hann(const Record& r) : Hann(r.t0, r.tlen, r.amp) {}
    Record record() const { return {t0, tlen, amp}; }

    // Takes tau in the unit of tlen; t0 and amp play no part in either function.
    double valueAt(double tau) const;
    double derivativeAt(double tau) const;

    double t0;
    double tlen;
};

}  // namespace pulsewave
