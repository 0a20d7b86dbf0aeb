/*
 * Multiplies the carrier's phase at the first sample into a run's scale, for lazy results and
 * plain runs alike, leaving the samples themselves untouched.
 */
#include "envelopes/primitives/DragPrimitive.hpp"

#include "common/Constants.hpp"

namespace pulsewave {

namespace {
std::complex<float> carrierPhase(double t0, double df, double phase) {
    // With phase 0, df 0.25 and t0 1, theta is -pi/2 and the factor is -i.
    const double theta = phase - (df * kTwoPi) * t0;
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}
}  // namespace

void applyCarrierPhase(TimeFuncResult<std::complex<float>>& result, double df, double phase) {
    result.samples->scale = cmul(result.samples->scale, carrierPhase(result.t0, df, phase));
}

void applyCarrierPhase(PlainRun<std::complex<float>>& run, double df, double phase) {
    run.scale = cmul(run.scale, carrierPhase(run.t0, df, phase));
}

}  // namespace pulsewave
