#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pulsewave {

// Fast evaluation of g(i) = exp(a(i)) for a(i) = -((i*res - c)^2) / denom, where every value
// must equal, after rounding to float, std::exp of the formula computed in double.
//
// g is stepped by the exact ratio g(i+1)/g(i) = R(i), R(i+1) = R(i)*Q, re-anchored on std::exp
// every kBlock samples. The stepped value differs from the exact one by far less than 2^-36
// relatively (drift over one block plus the rounding of a(i) itself); it is used only when its
// float rounding is more than that away from a rounding midpoint, so it rounds to the same
// float as std::exp would. Otherwise, and for tiny values, std::exp is called.
class ExpRecurrence {
public:
    static constexpr std::uint64_t kBlock = 32;
    // Below this many samples, or for unusual parameters, callers use std::exp throughout.
    // Two calls per block plus one already pay for a short off-grid pulse of a few dozen.
    static constexpr std::uint64_t kMinCount = 16;

    static bool applies(double c, double denom, double res, std::uint64_t count) {
        return count >= kMinCount && std::isfinite(c) && denom > 0.0 && std::isfinite(denom) &&
               res > 0.0 && std::isfinite(res);
    }

    ExpRecurrence(double c, double denom, double res)
        : c_(c), denom_(denom), res_(res), q_(std::exp(-(2.0 * res * res) / denom)) {}

    // Starts a block at sample i whose exact exponential is gExact.
    void anchor(std::uint64_t i, double gExact) {
        g_ = gExact;
        r_ = ratioAt(i);
    }

    // g(i + 1) / g(i), from std::exp.
    double ratioAt(std::uint64_t i) const {
        const double x = static_cast<double>(i) * res_ - c_;
        return std::exp(-(2.0 * x * res_ + res_ * res_) / denom_);
    }
    // R(i + 1) / R(i) for R = ratioAt: the same for every i.
    double ratioStep() const { return q_; }

    // Steps to the next sample and returns its approximate exponential.
    double next() {
        g_ *= r_;
        r_ *= q_;
        return g_;
    }

    // True when `approx`, within 2^-36 relatively of an exact value y, rounds to the same
    // float as y; the float is stored in `out`.
    static bool roundsLikeExact(double approx, float& out) {
        return roundsLikeExactWithin(approx, kMargin, out);
    }

    // The same for a value known within `marginUlps` ulps of double (positive values only).
    static bool roundsLikeExactWithin(double approx, std::int64_t marginUlps, float& out) {
        std::uint64_t bits;
        std::memcpy(&bits, &approx, sizeof bits);
        const std::uint64_t exponent = (bits >> 52) & 0x7ffU;
        // Normal floats only (and positive): subnormal floats round at other bit positions.
        if ((bits >> 63) != 0 || exponent < 1023 - 125 || exponent > 1023 + 126) return false;
        const std::int64_t low = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 29) - 1));
        const std::int64_t fromMidpoint = low - (std::int64_t{1} << 28);
        if (fromMidpoint <= marginUlps && fromMidpoint >= -marginUlps) return false;
        out = static_cast<float>(approx);
        return true;
    }

    // 2^17 ulps of double: relative 2^-35, twice the error bound above.
    static constexpr std::int64_t kMargin = std::int64_t{1} << 17;

private:
    double c_;
    double denom_;
    double res_;
    double q_;
    double g_ = 0.0;
    double r_ = 0.0;
};

}  // namespace pulsewave
