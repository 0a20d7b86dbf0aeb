/*
 * Declares a rippled rectangle with smoothed edges and the Record it is rebuilt from. The
 * constructor widens the extent by 3 w on each side, so t0 and tlen describe the rectangle before
 * smoothing, not the time covered.
 */
#pragma once

#include "envelopes/base/RealPrimitive.hpp"

namespace pulsewave {

// Rectangle over [t0, t0 + tlen) whose height carries two sine and two cosine ripples,
// convolved with a Gaussian kernel of full width at half maximum w.
class RippleRect : public RealPrimitive<RippleRect> {
public:
    static constexpr NodeInfo kInfo{EnvType::RippleRect, "RippleRect"};
    struct Record {
        double t0;
        double tlen;
        float amp;
        double w;
        double ripple0;
        double ripple1;
        double ripple2;
        double ripple3;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "RippleRect t0")(tlen, "RippleRect tlen")(amp, "RippleRect amp")(
                w, "RippleRect w")(ripple0, "RippleRect ripple0")(ripple1, "RippleRect ripple1")(
                ripple2, "RippleRect ripple2")(ripple3, "RippleRect ripple3");
        }
    };

    RippleRect(double t0, double tlen, float amp, double w, double ripple0, double ripple1,
               double ripple2, double ripple3);
    explicit RippleRect(const Record& r)
        : RippleRect(r.t0, r.tlen, r.amp, r.w, r.ripple0, r.ripple1, r.ripple2, r.ripple3) {}
    Record record() const { return {t0, tlen, amp, w, ripple0, ripple1, ripple2, ripple3}; }

    double t0;
    double tlen;
    double w;
    // Sine and cosine ripple of half a period, then the same pair for a whole one. The cosine
    // ripples are taken off the base height: with ripple1 = 0.1 and the others 0, 0.9 + 0.1 gives
    // 1 at the centre for small w.
    double ripple0;
    double ripple1;
    double ripple2;
    double ripple3;

private:
    friend class RealPrimitive<RippleRect>;
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;
};

}  // namespace pulsewave
