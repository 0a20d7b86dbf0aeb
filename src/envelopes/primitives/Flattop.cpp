#include "envelopes/primitives/Flattop.hpp"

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
std::shared_ptr<std::vector<T>> Flattop::shape(double offset, std::uint64_t count,
                                               double resolution) const {
    auto out = makeSampleVector<T>(count);
    T* dst = out->data();
    const double c = w_left * 3 + offset;
    const double cEnd = c + tlen;
    for (std::uint64_t i = 0; i < count; ++i) {
        if ((i & kPollMask) == kPollMask) pollInterrupt(kPollMask + 1);  // long flat tops
        const double s = static_cast<double>(i) * resolution;
        const double right = std::erf((cEnd - s) * kRight);
        const double left = std::erf((c - s) * kLeft);
        dst[i] = T(static_cast<float>((right - left) * 0.5));
    }
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Flattop.
template std::shared_ptr<std::vector<float>> Flattop::shape<float>(double, std::uint64_t,
                                                                   double) const;
template std::shared_ptr<std::vector<std::complex<float>>> Flattop::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

}  // namespace pulsewave
