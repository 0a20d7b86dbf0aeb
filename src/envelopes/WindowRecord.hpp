#pragma once

#include <initializer_list>

#include "envelopes/AbstractEnvelope.hpp"

namespace pulsewave {

// Record of the windows: tag, position, length or width, amp, then their own f64 parameters.
NodeRecord windowRecord(EnvType tag, double t0, double length, float amp,
                        std::initializer_list<double> extra = {});

}  // namespace pulsewave
