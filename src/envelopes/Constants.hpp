#pragma once

namespace pulsewave {

// Times are placed on the grid in whole quanta of this size.
inline constexpr double kTimeQuantum = 1e-5;
// Finer quantum for the DRAG coefficient and carrier durations in cache keys.
inline constexpr double kFineQuantum = 1e-8;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

}  // namespace pulsewave
