/*
 * Evaluates pulse windows and their time derivatives in closed form, one sample per call. Hann,
 * Blackman and Kaiser take the time from the window's start and share a range test that gives 0
 * outside the span; the sech and super-Gaussian functions take the time from the centre. Only
 * Kaiser keeps state: its constructor stores the I0(beta) by which both of its methods divide.
 */
#include "kernels/Windows.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/BesselI0.hpp"

namespace pulsewave {

namespace {

// A NaN tau fails the comparisons, so the callers return 0 for it.
bool inClosedSpan(double tau, double tlen) { return tau >= 0 && tau <= tlen; }

}  // namespace

double hannValue(double tau, double tlen) {
    if (!inClosedSpan(tau, tlen)) return 0.0;
    return 0.5 - 0.5 * std::cos(kTwoPi * tau / tlen);
}

double hannDerivative(double tau, double tlen) {
    if (!inClosedSpan(tau, tlen)) return 0.0;
    return kPi / tlen * std::sin(kTwoPi * tau / tlen);
}

double blackmanValue(double tau, double tlen) {
    if (!inClosedSpan(tau, tlen)) return 0.0;
    const double x = tau / tlen;
    return 0.42 - 0.5 * std::cos(kTwoPi * x) + 0.08 * std::cos(2 * kTwoPi * x);
}

double blackmanDerivative(double tau, double tlen) {
    if (!inClosedSpan(tau, tlen)) return 0.0;
    const double x = tau / tlen;
    // 0.16 is 2 * 0.08: the second cosine runs at twice the frequency, which doubles its slope.
    return (0.5 * kTwoPi * std::sin(kTwoPi * x) - 0.16 * kTwoPi * std::sin(2 * kTwoPi * x)) / tlen;
}

KaiserKernel::KaiserKernel(double tlen, double beta)
    : tlen(tlen), beta(beta), i0Beta(besselI0(beta)) {}

double KaiserKernel::value(double tau) const {
    if (!inClosedSpan(tau, tlen)) return 0.0;
    const double y = 2 * tau / tlen - 1;
    const double r = std::sqrt(std::fmax(0.0, 1 - y * y));
    return besselI0(beta * r) / i0Beta;
}

double KaiserKernel::derivative(double tau) const {
    if (!inClosedSpan(tau, tlen)) return 0.0;
    const double y = 2 * tau / tlen - 1;
    const double r = std::sqrt(std::fmax(0.0, 1 - y * y));
    // I0 is even, so the sign of beta does not matter, while cyl_bessel_i takes no negative
    // argument.
    const double b = std::fabs(beta);
    // d/dy I0(b r) = -b y I1(b r) / r, whose limit at the ends (r = 0) is -b^2 y / 2.
    const double dy = r > 0 ? -b * y * std::cyl_bessel_i(1.0, b * r) / r : -b * b * y / 2;
    return dy / i0Beta * (2 / tlen);
}

// sech(u) is 1/2 at u = acosh 2, so this scale puts the half maximum at x = w / 2.
double sechWidthScale(double w) { return w / (2 * std::acosh(2.0)); }

// sech(u) = 2 e / (1 + e^2) with e = exp(-|u|): one exponential, and no overflow for large u.
double sechValue(double x, double tauW) {
    const double e = std::exp(-std::fabs(x / tauW));
    return 2 * e / (1 + e * e);
}

double sechDerivative(double x, double tauW) {
    const double u = x / tauW;
    const double e = std::exp(-std::fabs(u));
    // tanh |u| from the same exponential; copysign then restores the side of the centre.
    const double tanhAbs = (1 - e * e) / (1 + e * e);
    return -std::copysign(tanhAbs, u) * (2 * e / (1 + e * e)) / tauW;
}

double superGaussianValue(double x, double w, double order) {
    return std::exp(-std::log(2.0) * std::pow(std::fabs(2 * x / w), 2 * order));
}

double superGaussianDerivative(double x, double w, double order) {
    // Without this, an order below 1/2 would raise 0 to a negative power and give infinity.
    if (x == 0) return 0.0;
    const double a = std::fabs(2 * x / w);
    const double steepness = std::log(2.0) * 2 * order * std::pow(a, 2 * order - 1) * (2 / w);
    return -std::copysign(steepness, x) * superGaussianValue(x, w, order);
}

// Rounded to whole time quanta, so that the start, which the grid takes in quanta, lies
// exactly that far before the centre.
double superGaussianHalfExtent(double w, double order) {
    // Solves (2x / w)^(2 order) = 36 for x. Order 2 gives 36^(1/4) = 2.449, so about 1.22 w before
    // rounding.
    return static_cast<double>(
               std::llround(w / 2 * std::pow(36.0, 1 / (2 * order)) / kTimeQuantum)) *
           kTimeQuantum;
}

double flattopValue(double tau, double tlen, double kLeft, double kRight) {
    // Far from both edges each erf is close to 1 and the half sum is 1; at tau = 0 of a long
    // window it is (1 + 0) / 2 = 0.5.
    return (std::erf((tlen - tau) * kRight) + std::erf(tau * kLeft)) * 0.5;
}

double flattopDerivative(double tau, double tlen, double kLeft, double kRight) {
    const double l = tau * kLeft;
    const double r = (tlen - tau) * kRight;
    // The 2 / sqrt(pi) in the slope of erf loses its 2 to the factor 0.5. The right edge counts
    // negatively because its argument falls as tau grows.
    return (kLeft * std::exp(-l * l) - kRight * std::exp(-r * r)) / std::sqrt(kPi);
}

}  // namespace pulsewave
