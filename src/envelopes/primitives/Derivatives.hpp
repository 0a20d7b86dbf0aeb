#pragma once

#include <cstdint>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

class Envelope;

// Throws std::invalid_argument, naming the envelope, unless drag() can differentiate it: a
// real primitive with a closed-form derivative, a real Sampled, or a registered Shape given a
// derivative.
void requireDerivative(const AbstractEnvelope& env);

// d/dt of the normalized shape of a primitive that passes requireDerivative, in the
// envelope's own time unit, at the sample times of realShape(offset, count, resolution).
std::vector<double> derivativeShape(const Envelope& env, double offset, std::uint64_t count,
                                    double resolution);

}  // namespace pulsewave
