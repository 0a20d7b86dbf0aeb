/*
 * Samples a Gaussian with its derivative term on a carrier, stepping both by recurrence where that
 * is allowed and evaluating them directly otherwise. The pulse lambda serves both paths and
 * decides per sample whether a stepped value may stand. The starting phase is left to
 * DragPrimitive.
 */
#include "envelopes/primitives/GaussianDRAG.hpp"

#include <algorithm>
#include <cmath>

#include "common/Constants.hpp"
#include "kernels/CarrierRecurrence.hpp"
#include "kernels/ExpRecurrence.hpp"

namespace pulsewave {

GaussianDRAG::GaussianDRAG(const Record& r)
    : DragPrimitive(r, r.t0 - 3 * r.w, 3 * r.w + r.t0), sigma(r.w / std::sqrt(8 * std::log(2.0))) {}

std::shared_ptr<Samples<std::complex<float>>> GaussianDRAG::complexShape(double offset,
                                                                         std::uint64_t count,
                                                                         double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    std::complex<float>* dst = out->data();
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
        // The derivative of g is -u / sigma2 times g, so only this factor depends on coef: u = 2,
        // coef = 0.5 and sigma2 = 4 give -0.25.
        const double slope = 0 - u * coef / sigma2;
        float a;
        float b;
        if (gExact || !ExpRecurrence::roundsLikeExact(g, a) ||
            (slope != 0 && !ExpRecurrence::roundsLikeExact(std::fabs(slope * g), b))) {
            g = exact(i);
            a = static_cast<float>(g);
            b = static_cast<float>(slope * g);
        } else if (slope == 0) {
            b = static_cast<float>(slope * g);  // a signed zero, whatever g is
        } else if (slope < 0) {
            // The rounding test ran on the magnitude of slope * g, so the sign is put back here.
            b = -b;
        }
        return std::complex<float>(a, b);
    };
    // Both recurrences must apply; if either does not, each sample is computed on its own, with
    // the carrier angle taken from the sample's time.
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
    // Each block restarts from exact values, so stepping error cannot build up beyond one block.
    for (std::uint64_t blockStart = 0; blockStart < count; blockStart += ExpRecurrence::kBlock) {
        carrier.anchor(blockStart, cf, sf);
        dst[blockStart] = cmul(pulse(blockStart, 0.0, true), {cf, sf});
        run.anchor(blockStart, exact(blockStart));
        const std::uint64_t stop = std::min(count, blockStart + ExpRecurrence::kBlock);
        for (std::uint64_t i = blockStart + 1; i < stop; ++i) {
            carrier.next(i, cf, sf);
            // run.next() is called once per sample even when pulse discards its value, which keeps
            // the recurrence in step with i.
            dst[i] = cmul(pulse(i, run.next(), false), {cf, sf});
        }
    }
    return out;
}

}  // namespace pulsewave
