#pragma once

#include <cmath>
#include <cstdint>

namespace pulsewave {

// The Gaussian's samples as their double-precision formula gives them: every faster path of
// gaussianRun returns these values rounded to float, bit for bit.
struct GaussianFormula {
    double c;
    double denom;
    double res;

    double argument(std::uint64_t i) const {
        const double x = static_cast<double>(i) * res - c;
        return -(x * x) / denom;
    }
    double exact(std::uint64_t i) const { return std::exp(argument(i)); }
};

}  // namespace pulsewave
