/*
 * Declares the flat pulse and its Record; record() and the Record constructor are inverses, so a
 * pulse can be rebuilt from its start, length and amplitude alone.
 */
#pragma once

#include "envelopes/base/RealPrimitive.hpp"

namespace pulsewave {

// Flat pulse of height 1 over [t0, t0 + tlen).
class Rect : public RealPrimitive<Rect> {
public:
    static constexpr NodeInfo kInfo{EnvType::Rect, "Rect"};
    struct Record {
        double t0;
        double tlen;
        float amp;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "Rect t0")(tlen, "Rect tlen")(amp, "Rect amp");
        }
    };

    Rect(double t0, double tlen, float amp);
    explicit Rect(const Record& r) : Rect(r.t0, r.tlen, r.amp) {}
    Record record() const { return {t0, tlen, amp}; }

    double t0;
    double tlen;

private:
    // Lets the base class call the private shape() on the derived type.
    friend class RealPrimitive<Rect>;
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;
};

}  // namespace pulsewave
