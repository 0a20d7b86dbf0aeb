#include "envelopes/primitives/Flattop.hpp"

#include <algorithm>
#include <cmath>

#include "common/Constants.hpp"
#include "common/Interrupt.hpp"

namespace pulsewave {

namespace {
// 2*sqrt(ln 2) / fwhm: the edge's erf argument per unit of time.
double edgeRate(double fwhm) {
    const double f = std::sqrt(std::log(2.0));
    return (f + f) / fwhm;
}

// Beyond this argument erf is exactly +-1.0 in double (1 - erf(6) is below 2^-54, under half an
// ulp of 1.0), so the flat part and the far edges need no erf call. Checked once against the
// library, in case it rounds otherwise.
constexpr double kErfSaturates = 6.0;

bool erfSaturates() {
    static const bool holds = std::erf(kErfSaturates) == 1.0 && std::erf(-kErfSaturates) == -1.0;
    return holds;
}

double edgeErf(double x, bool saturates) {
    if (saturates && std::fabs(x) >= kErfSaturates) return x > 0.0 ? 1.0 : -1.0;
    return std::erf(x);
}
}  // namespace

Flattop::Flattop(double t0, double tlen, double w_left, double w_right, float amp)
    : RealPrimitive(t0 - w_left * 3, (t0 + tlen) + w_right * 3, amp),
      t0(t0),
      tlen(tlen),
      w_left(w_left),
      w_right(w_right),
      kLeft(edgeRate(w_left)),
      kRight(edgeRate(w_right)) {
    setShapeKey({{w_left, kTimeQuantum}, {w_right, kTimeQuantum}, {tlen, kTimeQuantum}});
}

template <class T>
std::shared_ptr<Samples<T>> Flattop::shape(double offset, std::uint64_t count,
                                           double resolution) const {
    // Every sample is written below, edges and flat part: none is zeroed first.
    auto out = makeSampleVector<T>(count, true);
    T* dst = out->data();
    const double c = w_left * 3 + offset;
    const double cEnd = c + tlen;
    const bool saturates = erfSaturates();
    const auto sample = [&](std::uint64_t i) {
        const double s = static_cast<double>(i) * resolution;
        const double right = edgeErf((cEnd - s) * kRight, saturates);
        const double left = edgeErf((c - s) * kLeft, saturates);
        return T(static_cast<float>((right - left) * 0.5));
    };
    // Samples where both edges saturate are exactly (1 - -1) * 0.5 = 1. The test is monotone in
    // the index, so a range whose two ends pass it is flat throughout.
    const auto flat = [&](std::uint64_t i) {
        const double s = static_cast<double>(i) * resolution;
        return saturates && (cEnd - s) * kRight >= kErfSaturates &&
               (c - s) * kLeft <= -kErfSaturates;
    };
    const double lo = std::ceil((c + kErfSaturates / kLeft) / resolution) + 1.0;
    const double hi = std::floor((cEnd - kErfSaturates / kRight) / resolution) - 1.0;
    std::uint64_t first = count;
    std::uint64_t last = count;
    if (lo >= 0.0 && hi > lo && hi <= static_cast<double>(count) &&
        flat(static_cast<std::uint64_t>(lo)) && flat(static_cast<std::uint64_t>(hi) - 1)) {
        first = static_cast<std::uint64_t>(lo);
        last = static_cast<std::uint64_t>(hi);
    }
    // Long shapes poll for interrupts, the flat part between plain fills of one poll's worth.
    const auto edge = [&](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t i = from; i < to; ++i) {
            if ((i & kPollMask) == kPollMask) pollInterrupt(kPollMask + 1);
            dst[i] = sample(i);
        }
    };
    edge(0, first);
    for (std::uint64_t i = first; i < last; i += kPollMask + 1) {
        std::fill(dst + i, dst + std::min(last, i + kPollMask + 1), T(1.0f));
        pollInterrupt(kPollMask + 1);
    }
    edge(last, count);
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Flattop.
template std::shared_ptr<Samples<float>> Flattop::shape<float>(double, std::uint64_t, double) const;
template std::shared_ptr<Samples<std::complex<float>>> Flattop::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

}  // namespace pulsewave
