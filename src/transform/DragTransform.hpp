#pragma once

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// env + i*beta*d(env)/dt for a real envelope, derivative in the envelope's own time unit.
// Distributes over sums, shifts and real scalar products (all linear), wrapping each
// primitive in a Drag; refuses complex envelopes and primitives without a derivative
// (std::invalid_argument naming them).
EnvPtr drag(const EnvPtr& env, double beta);

}  // namespace pulsewave
