/*
 * Recurses through sums, shifts and real products, building new nodes around the transformed
 * children and leaving the input unchanged, until a node of another kind is wrapped in a Drag.
 */
#include "transform/DragTransform.hpp"

#include <stdexcept>

#include "common/NodePool.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "envelopes/primitives/Drag.hpp"

namespace pulsewave {

EnvPtr drag(const EnvPtr& env, double beta) {
    // Must precede the switch: the EnvProd case casts to the float form without a further check,
    // which holds only for a real envelope.
    if (env->is_complex())
        throw std::invalid_argument("drag(" + env->repr() +
                                    ", beta): the envelope is complex; drag needs a real one.");
    switch (env->envType) {
        case EnvType::EnvSum: {
            auto sum = makeNode<EnvSum>();
            for (const EnvPtr& c : static_cast<const EnvSum&>(*env).children)
                sum->appendChild(drag(c, beta));
            return sum;
        }
        case EnvType::EnvShift: {
            const auto& s = static_cast<const EnvShift&>(*env);
            // Shifting and differentiating can be swapped, so dt and beta carry over unchanged.
            return makeNode<EnvShift>(drag(s.child, beta), s.dt);
        }
        case EnvType::EnvProd: {
            // A real envelope's product has a real factor.
            const auto& p = static_cast<const EnvProd<float>&>(*env);
            return makeNode<EnvProd<float>>(drag(p.child, beta), p.factor);
        }
        default:
            return makeNode<Drag>(env, beta);
    }
}

}  // namespace pulsewave
