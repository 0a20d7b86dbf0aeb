/*
 * Declares a window primitive that supplies just its value and derivative at a time tau, handing
 * itself to the WindowPrimitive base as the template argument.
 */
#pragma once

#include "envelopes/base/WindowPrimitive.hpp"

namespace pulsewave {

// Blackman window over the closed span [t0, t0 + tlen].
class Blackman : public WindowPrimitive<Blackman> {
public:
    static constexpr NodeInfo kInfo{EnvType::Blackman, "Blackman"};
    struct Record {
        double t0;
        double tlen;
        float amp;
        template <class Archive>
        void fields(Archive& ar) {
            // The archive, the member order and record()'s brace list share one order, so a new
            // field must be added at the same place in each.
            ar(t0, "Blackman t0")(tlen, "Blackman tlen")(amp, "Blackman amp");
        }
    };

    Blackman(double t0, double tlen, float amp);
    explicit Blackman(const Record& r) : Blackman(r.t0, r.tlen, r.amp) {}
    Record record() const { return {t0, tlen, amp}; }

    double valueAt(double tau) const;
    double derivativeAt(double tau) const;

    double t0;
    double tlen;
};

}  // namespace pulsewave
