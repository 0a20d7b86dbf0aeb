#pragma once

namespace pulsewave {

// Times are placed on the grid in whole quanta of this size.
inline constexpr double kTimeQuantum = 1e-5;
// Finer quantum for the DRAG coefficient and carrier durations in cache keys.
inline constexpr double kFineQuantum = 1e-8;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// std::llround (halves away from zero) for finite values below 2^63 in magnitude, inlined:
// sampling rounds a few times per primitive, and the library call dominates that cost.
inline long long roundHalfAway(double x) {
    auto t = static_cast<long long>(x);              // truncates toward zero
    const double frac = x - static_cast<double>(t);  // exact
    if (frac >= 0.5)
        ++t;
    else if (frac <= -0.5)
        --t;
    return t;
}

}  // namespace pulsewave
