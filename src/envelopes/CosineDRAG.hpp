#pragma once

#include "envelopes/Envelope.hpp"

namespace pulsewave {

// Raised-cosine pulse of full width w plus i*coef times its derivative, on a carrier of
// frequency offset df and phase `phase` that refers to absolute time.
class CosineDRAG : public Envelope {
public:
    CosineDRAG(double t0, double w, float amp, double coef, double df, double phase);

    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override;
    NodeRecord serializeParams() const override;
    std::shared_ptr<std::vector<std::complex<float>>> complexShape(
        double offset, std::uint64_t count, double resolution) const override;

    double t0;
    double w;
    double coef;
    double df;
    double phase;
};

}  // namespace pulsewave
