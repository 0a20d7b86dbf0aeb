#pragma once

#include "envelopes/base/WindowPrimitive.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

// Kaiser window of shape parameter beta over the closed span [t0, t0 + tlen].
class Kaiser : public WindowPrimitive<Kaiser> {
public:
    static constexpr NodeInfo kInfo{EnvType::Kaiser, "Kaiser"};
    struct Record {
        double t0;
        double tlen;
        float amp;
        double beta;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "Kaiser t0")(tlen, "Kaiser tlen")(amp, "Kaiser amp")(beta, "Kaiser beta");
        }
    };

    Kaiser(double t0, double tlen, float amp, double beta);
    explicit Kaiser(const Record& r) : Kaiser(r.t0, r.tlen, r.amp, r.beta) {}
    Record record() const { return {t0, tlen, amp, beta}; }

    double valueAt(double tau) const;
    double derivativeAt(double tau) const;
    // valueAt at every sample, over vector lanes where the CPU has them.
    template <class T>
    std::shared_ptr<Samples<T>> shape(double offset, std::uint64_t count, double resolution) const;

    double t0;
    double tlen;
    double beta;

private:
    // Built from tlen and beta and left out of Record, since the constructor can make it again;
    // later writes to tlen or beta would not reach it.
    KaiserKernel kernel;
};

}  // namespace pulsewave
