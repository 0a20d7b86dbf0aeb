/*
 * Samples a raised-cosine pulse and its derivative term, already rotated by the carrier as counted
 * from the first sample. That run depends on w, coef, df and the grid offset but not on amplitude
 * or phase, so pulses differing only in those can share it through the cache. The time functions
 * then multiply the result's scale by the carrier phase at its actual start.
 */
#include "envelopes/CosineDRAG.hpp"

#include <cmath>

#include "envelopes/Constants.hpp"
#include "envelopes/GaussianDRAG.hpp"

namespace pulsewave {

CosineDRAG::CosineDRAG(double t0, double w, float amp, double coef, double df, double phase)
    : Envelope(t0 - w * 0.5, w * 0.5 + t0, true, amp, "CosineDRAG"),
      t0(t0),
      w(w),
      coef(coef),
      df(df),
      phase(phase) {
    setShapeKey({{w, kTimeQuantum}, {coef, kFineQuantum}, {df, kTimeQuantum}});
    envType = EnvType::CosineDRAG;
}

std::shared_ptr<std::vector<std::complex<float>>> CosineDRAG::complexShape(
    double offset, std::uint64_t count, double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    std::complex<float>* dst = out->data();
    const double half = w * 0.5;
    // Time from the first sample to the pulse centre. With w = 20, offset 0 and resolution 1, c is
    // 10: sample 0 has u = -10 and is zeroed, sample 10 has u = 0 and a = 1.
    const double c = half + offset;
    const double slope = coef * kPi / w;
    const double omega = df * -kTwoPi;
    const std::complex<float> one(1.0f, 0.0f);
    const std::complex<float> zero(0.0f, 0.0f);
    for (std::uint64_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) * resolution;
        const double u = s - c;
        // Open window: samples exactly on either end are outside.
        const bool inside = u > -half && half > u;
        const double phi = u * kTwoPi / w;
        const double a = (std::cos(phi) + 1) * 0.5;
        // This is coef times the derivative of a, since (cos(phi) + 1) / 2 changes with u at the
        // rate -(pi / w) * sin(phi).
        const double b = 0 - slope * std::sin(phi);
        // Multiplying rather than branching keeps the non-finite samples of a zero width.
        dst[i] = cmul(rotateDrag(a, b, omega * s), inside ? one : zero);
    }
    return out;
}

TimeFuncResult<std::complex<float>> CosineDRAG::complexTimeFunc(WaveCache& wc, double shift) const {
    auto result = Envelope::complexTimeFunc(wc, shift);
    // Has to follow the base call, which supplies the t0 that the phase is computed from.
    applyCarrierPhase(result, df, phase);
    return result;
}

bool CosineDRAG::plainComplexRun(WaveCache& wc, double shift,
                                 PlainRun<std::complex<float>>& run) const {
    Envelope::plainComplexRun(wc, shift, run);
    applyCarrierPhase(run, df, phase);
    return true;
}

NodeRecord CosineDRAG::serializeParams() const {
    return dragRecord(EnvType::CosineDRAG, t0, w, amp, coef, df, phase);
}

}  // namespace pulsewave
