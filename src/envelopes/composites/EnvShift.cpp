/*
 * Moves a child in time without touching its samples: each sampling call adds dt to the shift it
 * was given and hands the sum to the child, so nested moves add up on the way down.
 */
#include "envelopes/composites/EnvShift.hpp"
#include "common/NodePool.hpp"

namespace pulsewave {

EnvShift::EnvShift(EnvPtr child, double dt) : child(std::move(child)), dt(dt) { updateDepth(); }

void EnvShift::updateDepth() {
    if (child) setDepthAbove(child->depth());
}

// Folds into one node over the same child, so no depth is added: dt 3 shifted by 2 gives dt 5.
EnvPtr EnvShift::shift(double t) { return makeNode<EnvShift>(child, dt + t); }

TimeFuncResult<float> EnvShift::realTimeFunc(WaveCache& wc, double shift) const {
    return child->realTimeFunc(wc, shift + dt);
}

TimeFuncResult<std::complex<float>> EnvShift::complexTimeFunc(WaveCache& wc, double shift) const {
    return child->complexTimeFunc(wc, shift + dt);
}

bool EnvShift::plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const {
    return child->plainRealRun(wc, shift + dt, run);
}

bool EnvShift::plainComplexRun(WaveCache& wc, double shift,
                               PlainRun<std::complex<float>>& run) const {
    return child->plainComplexRun(wc, shift + dt, run);
}

}  // namespace pulsewave
