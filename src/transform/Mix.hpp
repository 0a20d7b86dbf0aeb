#pragma once

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Multiplies `env` by the carrier exp(i(phase - 2 pi df (t - r))). Sums and scalar products
// are rebuilt around mixed branches, every other node is wrapped in an EnvMix; input nodes
// are shared, never copied or changed.
EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical);

}  // namespace pulsewave
