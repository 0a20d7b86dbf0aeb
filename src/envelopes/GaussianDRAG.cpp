#include "envelopes/GaussianDRAG.hpp"

#include "envelopes/Constants.hpp"
#include "serial/RecordIO.hpp"

namespace pulsewave {

GaussianDRAG::GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase)
    : Envelope(t0 - 3 * w, 3 * w + t0, true, amp, "GaussianDRAG"),
      t0(t0),
      w(w),
      sigma(w / std::sqrt(8 * std::log(2.0))),
      coef(coef),
      df(df),
      phase(phase) {
    features = dragFeatures(w, coef, df);
    envType = EnvType::GaussianDRAG;
}

std::shared_ptr<std::vector<std::complex<float>>> GaussianDRAG::complexShape(
    double offset, std::uint64_t count, double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    std::complex<float>* dst = out->data();
    const double c = 3 * w + offset;
    const double sigma2 = sigma * sigma;
    const double omega = df * -kTwoPi;
    for (std::uint64_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) * resolution;
        const double u = s - c;
        const double g = std::exp(-(u * u) * 0.5 / sigma2);
        const double b = (0 - u * coef / sigma2) * g;
        dst[i] = rotateDrag(g, b, omega * s);
    }
    return out;
}

TimeFuncResult<std::complex<float>> GaussianDRAG::complexTimeFunc(WaveCache& wc, double shift) const {
    auto result = Envelope::complexTimeFunc(wc, shift);
    applyCarrierPhase(result, df, phase);
    return result;
}

NodeRecord GaussianDRAG::serializeParams() const {
    return dragRecord(EnvType::GaussianDRAG, t0, w, amp, coef, df, phase);
}

namespace {
std::complex<float> carrierPhase(double t0, double df, double phase) {
    const double theta = phase - (df * kTwoPi) * t0;
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}
}  // namespace

void applyCarrierPhase(TimeFuncResult<std::complex<float>>& result, double df, double phase) {
    result.samples->scale = cmul(result.samples->scale, carrierPhase(result.t0, df, phase));
}

void applyCarrierPhase(PlainRun<std::complex<float>>& run, double df, double phase) {
    run.scale = cmul(run.scale, carrierPhase(run.t0, df, phase));
}

bool GaussianDRAG::plainComplexRun(WaveCache& wc, double shift,
                                   PlainRun<std::complex<float>>& run) const {
    Envelope::plainComplexRun(wc, shift, run);
    applyCarrierPhase(run, df, phase);
    return true;
}

std::shared_ptr<std::vector<std::int64_t>> dragFeatures(double w, double coef, double df) {
    return std::make_shared<std::vector<std::int64_t>>(std::vector<std::int64_t>{
        std::llround(w / kTimeQuantum), std::llround(coef / kFineQuantum),
        std::llround(df / kTimeQuantum)});
}

NodeRecord dragRecord(EnvType tag, double t0, double w, float amp, double coef, double df,
                      double phase) {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(tag));
    appendF64(rec.bytes, t0);
    appendF64(rec.bytes, w);
    appendF32(rec.bytes, amp);
    appendF64(rec.bytes, coef);
    appendF64(rec.bytes, df);
    appendF64(rec.bytes, phase);
    return rec;
}

}  // namespace pulsewave
