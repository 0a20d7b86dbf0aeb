/*
 * Computes I0 from |x| as exp(|x|) times one of two Chebyshev series, summed by Clenshaw's
 * recurrence.
 */
#include "kernels/BesselI0.hpp"

#include <cmath>
#include <cstddef>

namespace pulsewave {

namespace {

template <std::size_t N>
double chebyshev(double x, const double (&c)[N]) {
    double b0 = c[0], b1 = 0.0, b2 = 0.0;
    for (std::size_t i = 1; i < N; ++i) {
        b2 = b1;
        b1 = b0;
        b0 = x * b1 - b2 + c[i];
    }
    return 0.5 * (b0 - b2);
}

}  // namespace

double besselI0(double x) {
    x = std::fabs(x);
    // Maps 0..8 onto -2..2; beyond 8, 32 / x - 2 falls from 2 towards -2.
    if (x <= 8.0) return std::exp(x) * chebyshev(x / 2.0 - 2.0, kI0Small);
    return std::exp(x) * chebyshev(32.0 / x - 2.0, kI0Large) / std::sqrt(x);
}

}  // namespace pulsewave
