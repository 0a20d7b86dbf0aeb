#pragma once

namespace pulsewave {

// 1.0 when tau lies in [0, tlen), else 0.0 (also for a NaN tau).
inline double insideSpan(double tau, double tlen) { return (tau >= 0 && tlen > tau) ? 1.0 : 0.0; }

}  // namespace pulsewave
