#pragma once

#include <complex>
#include <cstddef>

#include "envelopes/base/Envelope.hpp"

namespace pulsewave {

// Complex carrier exp(i(phase - 2 pi df (t - r))) over a given extent. Its per-sample values
// are cached by (df, duration) alone; position and phase only enter the scale.
class MixExp : public Defined<MixExp, Envelope> {
public:
    static constexpr NodeInfo kInfo{EnvType::MixExp, "MixExp"};
    struct Record {
        double start;
        double end;
        double df;
        double phase;
        bool dynamical;
        template <class Archive>
        void fields(Archive& ar) {
            ar(start, "MixExp start")(end, "MixExp end")(df, "MixExp df")(phase, "MixExp phase")(
                dynamical, "MixExp dynamical");
        }
    };

    MixExp(double start, double end, double df, double phase, bool dynamical);
    // The same carrier, sharing the cache key of `like` (may be null) when it rounds to the
    // same one: the carriers of one mix then cost one key, found by address in the cache.
    MixExp(double start, double end, double df, double phase, bool dynamical, const MixExp* like);
    explicit MixExp(const Record& r) : MixExp(r.start, r.end, r.df, r.phase, r.dynamical) {}
    Record record() const { return {startTime, endTime, df, phase, dynamical}; }

    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    // The same carrier, but exactly `count` samples long, to match a child's run.
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift,
                                                        std::size_t count) const;

    // The carrier's samples as a factor: the cached run (or one of `count` samples) and
    // its scale, without a LazyArray of their own.
    struct Factor {
        std::complex<float> scale;
        std::shared_ptr<Samples<std::complex<float>>> samples;
        double t0;
    };
    Factor factor(WaveCache& wc, double shift, std::size_t count) const;
    // The carrier samples itself: never through the primitives' plain runs.
    bool plainRealRun(WaveCache&, double, PlainRun<float>&) const override { return false; }
    bool plainComplexRun(WaveCache&, double, PlainRun<std::complex<float>>&) const override {
        return false;
    }
    bool plainRunsCached() const override { return false; }
    const Envelope* shiftedPrimitive(double&) const override { return nullptr; }

    double df;
    double phase;
    bool dynamical;

private:
    using Carrier = pulsewave::Samples<std::complex<float>>;

    double gridStart(const WaveCache& wc, double shift) const;
    std::complex<float> scaleAt(double t0, double shift) const;
    std::shared_ptr<Carrier> cachedRun(WaveCache& wc) const;
    std::shared_ptr<Carrier> computeRun(const WaveCache& wc) const;
    bool sameKey(const MixExp& like) const;
    void fillCarrier(Carrier& out, std::size_t from, double resolution) const;
};

}  // namespace pulsewave
