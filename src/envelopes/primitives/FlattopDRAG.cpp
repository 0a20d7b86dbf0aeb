/*
 * Samples a flat-topped pulse with erf edges, with coef times its time derivative as the imaginary
 * part. The constructor derives the edge rates and the cache key, and complexShape evaluates both
 * window functions directly at each sample.
 */
#include "envelopes/primitives/FlattopDRAG.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

FlattopDRAG::FlattopDRAG(double t0, double tlen, double w_left, double w_right, float amp,
                         double coef)
    : Defined(t0 - w_left * 3, (t0 + tlen) + w_right * 3, true, amp),
      t0(t0),
      tlen(tlen),
      w_left(w_left),
      w_right(w_right),
      coef(coef),
      kLeft(2 * std::sqrt(std::log(2.0)) / w_left),
      kRight(2 * std::sqrt(std::log(2.0)) / w_right) {
    // t0 and amp stay out of the key, since complexShape reads neither.
    setShapeKey({{w_left, kTimeQuantum},
                 {w_right, kTimeQuantum},
                 {tlen, kTimeQuantum},
                 {coef, kFineQuantum}});
}

std::shared_ptr<Samples<std::complex<float>>> FlattopDRAG::complexShape(double offset,
                                                                        std::uint64_t count,
                                                                        double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    // Time of the left edge's midpoint, counted from sample zero: w_left = 10 and offset = 0.5
    // give c = 30.5, where tau is 0.
    const double c = w_left * 3 + offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        const double tau = static_cast<double>(i) * resolution - c;
        (*out)[i] = {static_cast<float>(flattopValue(tau, tlen, kLeft, kRight)),
                     static_cast<float>(coef * flattopDerivative(tau, tlen, kLeft, kRight))};
    }
    return out;
}

}  // namespace pulsewave
