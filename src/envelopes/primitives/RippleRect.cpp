#include "envelopes/primitives/RippleRect.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "common/Interrupt.hpp"
#include "kernels/CerfAdapter.h"

namespace pulsewave {

namespace {

// Ripples j = 0, 1 have half a period over the rectangle, j = 2, 3 a whole one; each pair
// shares its wave number, hence its erf arguments and its rotation.
struct RipplePair {
    double k;        // pi or 2*pi
    double eta;      // imaginary part of the erf arguments
    double sinHalf;  // ripple/2 of the sine ripple
    double cosHalf;  // ripple/2 of the cosine ripple
    double sinW;     // exp(-eta^2) * sinHalf
    double cosW;     // exp(-eta^2) * cosHalf
};

RipplePair ripplePair(int j, double kw, double tlen, double sineRipple, double cosineRipple) {
    const double k = std::pow(2.0, j >> 1) * kPi;
    const double eta = k * kw * 0.5 / tlen;
    const double g = std::exp(-(eta * eta));
    const double sinHalf = sineRipple * 0.5;
    const double cosHalf = cosineRipple * 0.5;
    return {k, eta, sinHalf, cosHalf, g * sinHalf, g * cosHalf};
}

// exp(-eta^2) * erf(x + i*eta) without overflow, through w(z), which is bounded by 1 in the
// upper half plane: erf(z) = 1 - exp(-z^2) w(iz) for x >= 0, and erf is odd and real-symmetric.
std::complex<double> scaledErf(double x, double eta) {
    const double ax = std::fabs(x);
    const std::complex<double> tail =
        std::exp(std::complex<double>(-(ax * ax), -2 * ax * eta)) * faddeeva({-eta, ax});
    const std::complex<double> v = std::exp(-(eta * eta)) - tail;
    return x < 0 ? -std::conj(v) : v;
}

// Im (sine ripple) and Re (cosine ripple) of diff * rot.
double sineQ(std::complex<double> diff, std::complex<double> rot) {
    return diff.imag() * rot.real() + diff.real() * rot.imag();
}
double cosineQ(std::complex<double> diff, std::complex<double> rot) {
    return diff.real() * rot.real() - diff.imag() * rot.imag();
}

}  // namespace

RippleRect::RippleRect(double t0, double tlen, float amp, double w, double ripple0, double ripple1,
                       double ripple2, double ripple3)
    : RealPrimitive(t0 - w * 3, (t0 + tlen) + w * 3, amp),
      t0(t0),
      tlen(tlen),
      w(w),
      ripple0(ripple0),
      ripple1(ripple1),
      ripple2(ripple2),
      ripple3(ripple3) {
    setShapeKey({{ripple0, kTimeQuantum},
                 {ripple1, kTimeQuantum},
                 {ripple2, kTimeQuantum},
                 {ripple3, kTimeQuantum},
                 {w, kTimeQuantum},
                 {tlen, kTimeQuantum}});
}

template <class T>
std::shared_ptr<Samples<T>> RippleRect::shape(double offset, std::uint64_t count,
                                              double resolution) const {
    auto out = makeSampleVector<T>(count);
    T* dst = out->data();
    const double a = w * 3 + offset;
    const double b = a + tlen;
    const double m = (b + a) * 0.5;
    const double base = ((1.0 - ripple1) - ripple3) * 0.5;
    // 1e-10 keeps the kernel width positive when w is 0.
    const double kw = (w + 1e-10) * 0.5 / std::sqrt(std::log(2.0));
    const RipplePair pairs[2] = {ripplePair(0, kw, tlen, ripple0, ripple1),
                                 ripplePair(2, kw, tlen, ripple2, ripple3)};
    for (std::uint64_t i = 0; i < count; ++i) {
        if ((i & kPollMask) == kPollMask) pollInterrupt(kPollMask + 1);  // long flat tops
        const double s = static_cast<double>(i) * resolution;
        const double zl = (s - a) / kw;
        const double zr = (s - b) / kw;
        float value = static_cast<float>((std::erf(zl) - std::erf(zr)) * base);
        const double d = s - m;
        for (const RipplePair& p : pairs) {
            const std::complex<double> diff =
                cerf(std::complex<double>(zl, p.eta)) - cerf(std::complex<double>(zr, p.eta));
            const double theta = d * p.k / tlen;
            const std::complex<double> rot = std::exp(std::complex<double>(0, theta));
            float sinTerm = static_cast<float>(p.sinW * sineQ(diff, rot));
            float cosTerm = static_cast<float>(p.cosW * cosineQ(diff, rot));
            // When the kernel is much wider than the rectangle, erf overflows while
            // exp(-eta^2) underflows; the scaled form keeps the bounded product finite.
            if (!(std::isfinite(sinTerm) && std::isfinite(cosTerm)) && std::isfinite(p.eta)) {
                const std::complex<double> scaled = scaledErf(zl, p.eta) - scaledErf(zr, p.eta);
                if (!std::isfinite(sinTerm))
                    sinTerm = static_cast<float>(p.sinHalf * sineQ(scaled, rot));
                if (!std::isfinite(cosTerm))
                    cosTerm = static_cast<float>(p.cosHalf * cosineQ(scaled, rot));
            }
            value += sinTerm;
            value += cosTerm;
        }
        dst[i] = T(value);
    }
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a RippleRect.
template std::shared_ptr<Samples<float>> RippleRect::shape<float>(double, std::uint64_t,
                                                                  double) const;
template std::shared_ptr<Samples<std::complex<float>>> RippleRect::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

}  // namespace pulsewave
