/*
 * Samples a Gaussian with its derivative term on a carrier, and holds the carrier phase and record
 * helpers that CosineDRAG uses as well. Where the recurrences apply, the Gaussian and the carrier
 * are stepped from sample to sample within blocks and restarted from exact values at each block
 * start; otherwise each sample is computed directly. The cached run has its carrier angle at zero
 * on the first sample, and the time functions add the phase for the actual start through the
 * scale.
 */
#include "envelopes/GaussianDRAG.hpp"

#include <algorithm>
#include <cmath>

#include "envelopes/CarrierRecurrence.hpp"
#include "envelopes/Constants.hpp"
#include "envelopes/ExpRecurrence.hpp"
#include "serial/RecordIO.hpp"

namespace pulsewave {

// The pulse is cut off three full widths either side of t0, so w = 10 gives a span of 60.
GaussianDRAG::GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase)
    : Envelope(t0 - 3 * w, 3 * w + t0, true, amp, "GaussianDRAG"),
      t0(t0),
      w(w),
      sigma(w / std::sqrt(8 * std::log(2.0))),
      coef(coef),
      df(df),
      phase(phase) {
    // The df belongs in the key because the rotation is part of the cached samples; t0, amp and
    // phase do not, as they are applied later.
    setShapeKey({{w, kTimeQuantum}, {coef, kFineQuantum}, {df, kTimeQuantum}});
    envType = EnvType::GaussianDRAG;
}

std::shared_ptr<std::vector<std::complex<float>>> GaussianDRAG::complexShape(
    double offset, std::uint64_t count, double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    std::complex<float>* dst = out->data();
    // Time from the first sample to the peak: w = 10 with offset 0 gives 30, so at resolution 1
    // sample 30 has u = 0 and g = 1.
    const double c = 3 * w + offset;
    const double sigma2 = sigma * sigma;
    const double omega = df * -kTwoPi;
    const auto exact = [&](std::uint64_t i) {
        const double u = static_cast<double>(i) * resolution - c;
        return std::exp(-(u * u) * 0.5 / sigma2);
    };
    // Pulse factors of sample i from a stepped g, used only when g and slope*g round to the
    // floats of the exact g; otherwise from the exact g.
    const auto pulse = [&](std::uint64_t i, double g, bool gExact) {
        const double u = static_cast<double>(i) * resolution - c;
        // The Gaussian's derivative is -u / sigma2 times g, so slope * g is coef times that
        // derivative.
        const double slope = 0 - u * coef / sigma2;
        float a;
        float b;
        // These tests also deliver the rounded floats in a and b. The second one gets a magnitude,
        // so the sign of a negative slope is put back below, and it is skipped for a zero slope,
        // which leaves b to be set there.
        if (gExact || !ExpRecurrence::roundsLikeExact(g, a) ||
            (slope != 0 && !ExpRecurrence::roundsLikeExact(std::fabs(slope * g), b))) {
            g = exact(i);
            a = static_cast<float>(g);
            b = static_cast<float>(slope * g);
        } else if (slope == 0) {
            b = static_cast<float>(slope * g);  // a signed zero, whatever g is
        } else if (slope < 0) {
            b = -b;
        }
        return std::complex<float>(a, b);
    };
    // Both recurrences must apply, since the block loop steps them together; if either does not,
    // the plain loop handles the whole run.
    if (!ExpRecurrence::applies(c, 2.0 * sigma2, resolution, count) ||
        !CarrierRecurrence::applies(omega, resolution)) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::complex<float> p = pulse(i, 0.0, true);
            dst[i] = rotateDrag(p.real(), p.imag(), omega * (static_cast<double>(i) * resolution));
        }
        return out;
    }
    ExpRecurrence run(c, 2.0 * sigma2, resolution);
    CarrierRecurrence carrier(omega, resolution);
    float cf;
    float sf;
    // Anchoring again at each block start keeps the error of the stepped values from building up
    // over the whole run.
    for (std::uint64_t blockStart = 0; blockStart < count; blockStart += ExpRecurrence::kBlock) {
        carrier.anchor(blockStart, cf, sf);
        dst[blockStart] = cmul(pulse(blockStart, 0.0, true), {cf, sf});
        run.anchor(blockStart, exact(blockStart));
        // The last block may be short: with blocks of 64, a count of 100 would give samples 0 to
        // 63 and then 64 to 99.
        const std::uint64_t stop = std::min(count, blockStart + ExpRecurrence::kBlock);
        for (std::uint64_t i = blockStart + 1; i < stop; ++i) {
            carrier.next(i, cf, sf);
            // run.next() takes no index and advances by one sample per call, so it must be called
            // exactly once for each i, in order, even when pulse then falls back to the exact
            // value.
            dst[i] = cmul(pulse(i, run.next(), false), {cf, sf});
        }
    }
    return out;
}

TimeFuncResult<std::complex<float>> GaussianDRAG::complexTimeFunc(WaveCache& wc,
                                                                  double shift) const {
    auto result = Envelope::complexTimeFunc(wc, shift);
    applyCarrierPhase(result, df, phase);
    return result;
}

NodeRecord GaussianDRAG::serializeParams() const {
    return dragRecord(EnvType::GaussianDRAG, t0, w, amp, coef, df, phase);
}

namespace {
std::complex<float> carrierPhase(double t0, double df, double phase) {
    // The angle of the carrier at absolute time t0. With phase 0, df = 0.25 and t0 = 1 it is
    // -pi/2, giving a factor close to (0, -1).
    const double theta = phase - (df * kTwoPi) * t0;
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}
}  // namespace

void applyCarrierPhase(TimeFuncResult<std::complex<float>>& result, double df, double phase) {
    // Only the scale of this result changes; the sample vector may be shared with the cache and
    // must stay as it is.
    result.samples->scale = cmul(result.samples->scale, carrierPhase(result.t0, df, phase));
}

void applyCarrierPhase(PlainRun<std::complex<float>>& run, double df, double phase) {
    run.scale = cmul(run.scale, carrierPhase(run.t0, df, phase));
}

bool GaussianDRAG::plainComplexRun(WaveCache& wc, double shift,
                                   PlainRun<std::complex<float>>& run) const {
    // Has to come first, as it fills in the t0 and the scale that applyCarrierPhase works on.
    Envelope::plainComplexRun(wc, shift, run);
    applyCarrierPhase(run, df, phase);
    return true;
}

// The order and widths here are the stored layout: tag, t0, w, a 32-bit amp, then coef, df and
// phase, 45 bytes in all. A reader has to take them in the same order.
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
