#pragma once

#include <cmath>

#include "envelopes/Envelope.hpp"
#include "sampling/ComplexOps.hpp"

namespace pulsewave {

// Gaussian pulse plus i*coef times its derivative, on a carrier of frequency offset df and
// phase `phase` that refers to absolute time.
class GaussianDRAG : public Envelope {
public:
    GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase);

    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override;
    NodeRecord serializeParams() const override;
    std::shared_ptr<std::vector<std::complex<float>>> complexShape(
        double offset, std::uint64_t count, double resolution) const override;

    double t0;
    double w;
    double sigma;
    double coef;
    double df;
    double phase;
};

// Helpers shared by the two DRAG classes.

// (a + ib) rotated by theta; the factors are rounded to float before the float rotation so
// that samples stay reproducible.
inline std::complex<float> rotateDrag(double a, double b, double theta) {
    const std::complex<float> pulse(static_cast<float>(a), static_cast<float>(b));
    const std::complex<float> carrier(static_cast<float>(std::cos(theta)),
                                      static_cast<float>(std::sin(theta)));
    return cmul(pulse, carrier);
}

// Folds the carrier's phase at the first grid sample into the result's scale: the cached
// shape only holds the carrier measured from that sample.
void applyCarrierPhase(TimeFuncResult<std::complex<float>>& result, double df, double phase);
void applyCarrierPhase(PlainRun<std::complex<float>>& run, double df, double phase);

// Record of both DRAG classes (same layout, own tag).
NodeRecord dragRecord(EnvType tag, double t0, double w, float amp, double coef, double df,
                      double phase);

}  // namespace pulsewave
