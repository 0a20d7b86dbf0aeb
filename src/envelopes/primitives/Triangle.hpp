/*
 * Describes a ramp by start, length, height and direction, and converts it to and from a plain
 * record. The samples from shape leave amp out.
 */
#pragma once

#include "envelopes/base/RealPrimitive.hpp"

namespace pulsewave {

// Linear ramp over [t0, t0 + tlen): falling from 1 or rising from 0.
class Triangle : public RealPrimitive<Triangle> {
public:
    static constexpr NodeInfo kInfo{EnvType::Triangle, "Triangle"};
    struct Record {
        double t0;
        double tlen;
        float amp;
        bool fall;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "Triangle t0")(tlen, "Triangle tlen")(amp, "Triangle amp")(fall,
                                                                              "Triangle fall");
        }
    };

    Triangle(double t0, double tlen, float amp, bool fall);
    // Delegating means a triangle rebuilt from a record gets its shape key set too.
    explicit Triangle(const Record& r) : Triangle(r.t0, r.tlen, r.amp, r.fall) {}
    Record record() const { return {t0, tlen, amp, fall}; }

    double t0;
    double tlen;
    bool fall;

private:
    friend class RealPrimitive<Triangle>;
    // With tlen = 4, tau = 1 gives 0.75 when falling and 0.25 when rising.
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;
};

}  // namespace pulsewave
