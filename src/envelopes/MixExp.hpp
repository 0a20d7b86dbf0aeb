#pragma once

#include <complex>
#include <cstddef>

#include "envelopes/Envelope.hpp"

namespace pulsewave {

// Complex carrier exp(i(phase - 2 pi df (t - r))) over a given extent. Its per-sample values
// are cached by (df, duration) alone; position and phase only enter the scale.
class MixExp : public Envelope {
public:
    MixExp(double start, double end, double df, double phase, bool dynamical);

    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    // The same carrier, but exactly `count` samples long, to match a child's run.
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift,
                                                        std::size_t count) const;
    NodeRecord serializeParams() const override;
    // The carrier samples itself: never through the primitives' plain runs.
    bool plainRealRun(WaveCache&, double, PlainRun<float>&) const override { return false; }
    bool plainComplexRun(WaveCache&, double, PlainRun<std::complex<float>>&) const override {
        return false;
    }

    double df;
    double phase;
    bool dynamical;

private:
    using Samples = std::vector<std::complex<float>>;

    double gridStart(const WaveCache& wc, double shift) const;
    std::complex<float> scaleAt(double t0, double shift) const;
    std::shared_ptr<Samples> cachedRun(WaveCache& wc) const;
    void fillCarrier(Samples& out, std::size_t from, double resolution) const;
};

}  // namespace pulsewave
