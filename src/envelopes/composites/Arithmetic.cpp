// The default operators of every node: they build the composite nodes.
#include "envelopes/base/AbstractEnvelope.hpp"

#include <stdexcept>

#include "common/NodePool.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/EnvSum.hpp"

namespace pulsewave {

EnvPtr AbstractEnvelope::add(const EnvPtr& other) {
    auto sum = makeNode<EnvSum>();
    if (other->envType == EnvType::EnvSum) {
        const auto& more = static_cast<const EnvSum&>(*other).children;
        sum->children.reserve(more.size() + 1);
    } else {
        sum->children.reserve(2);
    }
    sum->iadd(shared_from_this());
    sum->iadd(other);
    return sum;
}

EnvPtr AbstractEnvelope::radd(const double& x) {
    if (x == 0.0) return shared_from_this();
    throw std::invalid_argument("Cannot add a non-zero constant to an envelope");
}

EnvPtr AbstractEnvelope::iadd(const EnvPtr&) {
    // Only a sum grows in place; the text is the module's documented one, kept as callers see it.
    throw std::runtime_error("This situation is not allowed");
}

EnvPtr AbstractEnvelope::mulComplex(std::complex<float> factor) {
    return makeNode<EnvProd<std::complex<float>>>(shared_from_this(), factor);
}

EnvPtr AbstractEnvelope::mulReal(float factor) {
    return makeNode<EnvProd<float>>(shared_from_this(), factor);
}

EnvPtr AbstractEnvelope::shift(double dt) { return makeNode<EnvShift>(shared_from_this(), dt); }

}  // namespace pulsewave
