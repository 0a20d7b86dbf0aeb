#pragma once

#include "envelopes/base/WindowPrimitive.hpp"

namespace pulsewave {

// Super-Gaussian exp(-ln 2 |2 (t - t0) / w|^(2 order)): centre t0, full width at half
// maximum w for every order; cut where it has fallen to 2^-36.
class SuperGaussian : public WindowPrimitive<SuperGaussian> {
public:
    static constexpr NodeInfo kInfo{EnvType::SuperGaussian, "SuperGaussian"};
    struct Record {
        double t0;
        double w;
        float amp;
        double order;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "SuperGaussian t0")(w, "SuperGaussian w")(amp, "SuperGaussian amp")(
                order, "SuperGaussian order");
        }
    };

    SuperGaussian(double t0, double w, float amp, double order);
    explicit SuperGaussian(const Record& r) : SuperGaussian(r.t0, r.w, r.amp, r.order) {}
    Record record() const { return {t0, w, amp, order}; }

    double valueAt(double tau) const;
    double derivativeAt(double tau) const;
    // valueAt at every sample, over vector lanes where the CPU has them.
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;

    double t0;
    double w;
    double order;
    double halfExtent;  // centre minus start, in whole time quanta
};

}  // namespace pulsewave
