#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernels/ExpRecurrence.hpp"

namespace pulsewave {

// Carrier factors (cos theta, sin theta) for theta = omega * (i*res), rounded to float, equal to
// those of std::cos / std::sin of the angle computed in double. The unit vector is rotated by
// one step per sample, re-anchored on the exact functions every ExpRecurrence::kBlock samples,
// and a rotated value is used only when it is far enough from a float rounding midpoint that
// its absolute error (angle rounding plus drift, bounded generously below) cannot move it.
class CarrierRecurrence {
public:
    CarrierRecurrence(double omega, double res)
        : omega_(omega),
          res_(res),
          stepAngle_(std::fabs(omega * res)),
          stepCos_(std::cos(omega * res)),
          stepSin_(std::sin(omega * res)) {}

    static bool applies(double omega, double res) {
        return std::isfinite(omega) && std::isfinite(res) && res > 0.0;
    }

    static void exact(double theta, float& c, float& s) {
        c = static_cast<float>(std::cos(theta));
        s = static_cast<float>(std::sin(theta));
    }

    // Exact factors of sample i, which also start a block.
    void anchor(std::uint64_t i, float& c, float& s) {
        const double theta = omega_ * (static_cast<double>(i) * res_);
        cos_ = std::cos(theta);
        sin_ = std::sin(theta);
        c = static_cast<float>(cos_);
        s = static_cast<float>(sin_);
        // Angles are rounded at most twice per sample; the rotation drifts ~2 ulps per step.
        const double errAbs =
            (std::fabs(theta) + (ExpRecurrence::kBlock + 1) * stepAngle_ + 64.0) * 0x1p-46;
        errScaled_ = errAbs * 0x1p53;
    }

    // Factors of sample i, the next one after the previous call.
    void next(std::uint64_t i, float& c, float& s) {
        const double nc = cos_ * stepCos_ - sin_ * stepSin_;
        const double ns = sin_ * stepCos_ + cos_ * stepSin_;
        cos_ = nc;
        sin_ = ns;
        if (!near(nc, c) || !near(ns, s)) exact(omega_ * (static_cast<double>(i) * res_), c, s);
    }

private:
    // Like ExpRecurrence::roundsLikeExact, with the margin set by the absolute error: the
    // distance to the midpoint, fromMidpoint ulps, is at least fromMidpoint * |approx| * 2^-53.
    bool near(double approx, float& out) const {
        const double mag = std::fabs(approx);
        std::uint64_t bits;
        std::memcpy(&bits, &mag, sizeof bits);
        const std::uint64_t exponent = bits >> 52;
        if (exponent < 1023 - 125 || exponent > 1023 + 126) return false;
        const std::int64_t low = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 29) - 1));
        const std::int64_t fromMidpoint = low - (std::int64_t{1} << 28);
        const double distance =
            static_cast<double>(fromMidpoint < 0 ? -fromMidpoint : fromMidpoint);
        if (!(distance * mag > errScaled_)) return false;
        out = static_cast<float>(approx);
        return true;
    }

    double omega_;
    double res_;
    double stepAngle_;
    double stepCos_;
    double stepSin_;
    double cos_ = 1.0;
    double sin_ = 0.0;
    double errScaled_ = 0.0;  // absolute error bound times 2^53
};

}  // namespace pulsewave
