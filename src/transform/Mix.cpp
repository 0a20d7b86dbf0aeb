#include "transform/Mix.hpp"

#include <complex>

#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "envelopes/mixing/EnvMix.hpp"

namespace pulsewave {

namespace {

// A product keeps its own kind of factor, even a real factor over a complex child.
template <class T>
EnvPtr mixProduct(const EnvProd<T>& prod, double df, double phase, bool dynamical) {
    return std::make_shared<EnvProd<T>>(mix(prod.child, df, phase, dynamical), prod.factor);
}

EnvPtr mixSum(const EnvSum& sum, double df, double phase, bool dynamical) {
    auto out = std::make_shared<EnvSum>();
    out->children.reserve(sum.children.size());
    // Pushed directly: iadd would splice a child that is itself a sum.
    for (const auto& c : sum.children) out->children.push_back(mix(c, df, phase, dynamical));
    out->updateDepth();
    return out;
}

}  // namespace

EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical) {
    switch (env->envType) {
        case EnvType::EnvProd:
            if (const auto* real = dynamic_cast<const EnvProd<float>*>(env.get()))
                return mixProduct(*real, df, phase, dynamical);
            return mixProduct(static_cast<const EnvProd<std::complex<float>>&>(*env), df, phase,
                              dynamical);
        case EnvType::EnvSum:
            return mixSum(static_cast<const EnvSum&>(*env), df, phase, dynamical);
        default:
            return std::make_shared<EnvMix>(env, df, phase, dynamical);
    }
}

}  // namespace pulsewave
