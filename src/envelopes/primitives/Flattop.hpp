#pragma once

#include "envelopes/base/RealPrimitive.hpp"

namespace pulsewave {

// Rectangle over [t0, t0 + tlen) whose left and right edges are smoothed by Gaussian kernels
// of full width at half maximum w_left and w_right.
class Flattop : public RealPrimitive<Flattop> {
public:
    static constexpr NodeInfo kInfo{EnvType::Flattop, "Flattop"};
    struct Record {
        double t0;
        double tlen;
        double w_left;
        double w_right;
        float amp;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "Flattop t0")(tlen, "Flattop tlen")(w_left, "Flattop w_left")(
                w_right, "Flattop w_right")(amp, "Flattop amp");
        }
    };

    Flattop(double t0, double tlen, double w_left, double w_right, float amp);
    explicit Flattop(const Record& r) : Flattop(r.t0, r.tlen, r.w_left, r.w_right, r.amp) {}
    Record record() const { return {t0, tlen, w_left, w_right, amp}; }

    double t0;
    double tlen;
    double w_left;
    double w_right;
    double kLeft;
    double kRight;

private:
    friend class RealPrimitive<Flattop>;
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;
};

}  // namespace pulsewave
