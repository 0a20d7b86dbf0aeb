/*
 * Enforces the graph's depth limit and supplies the defaults for nodes without a plain run, which
 * send callers to the general sampling path.
 */
#include "envelopes/base/AbstractEnvelope.hpp"

#include <stdexcept>
#include <string>

namespace pulsewave {

void AbstractEnvelope::setDepthAbove(std::size_t childDepth) {
    // Tested before nodeDepth changes, so a throw leaves it as it was. A child depth of 999 gives
    // 1000; 1000 throws.
    if (childDepth >= kMaxDepth)
        throw std::runtime_error("Envelope graph would be " + std::to_string(childDepth + 1) +
                                 " levels deep, more than the limit of " +
                                 std::to_string(kMaxDepth) + " levels.");
    nodeDepth = childDepth + 1;
}

// Leaves `shift` untouched.
const Envelope* AbstractEnvelope::shiftedPrimitive(double&) const { return nullptr; }

bool AbstractEnvelope::scaleRun(PlainRun<float>&) const { return false; }

bool AbstractEnvelope::scaleRun(PlainRun<std::complex<float>>&) const { return false; }

bool AbstractEnvelope::plainRealRun(WaveCache&, double, PlainRun<float>&) const { return false; }

bool AbstractEnvelope::plainComplexRun(WaveCache&, double, PlainRun<std::complex<float>>&) const {
    return false;
}

}  // namespace pulsewave
