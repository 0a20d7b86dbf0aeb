#include "transform/Mix.hpp"

#include "envelopes/mixing/EnvMix.hpp"
#include "transform/Rebuild.hpp"

namespace pulsewave {

// Sums and products are rebuilt around the mixed branches, each distinct node once.
EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical) {
    const Rebuild wrap({true, false}, [&](const EnvPtr& leaf, Rebuild::Built& out) {
        out.push_back(std::make_shared<EnvMix>(leaf, df, phase, dynamical));
    });
    return wrap.single(env);
}

}  // namespace pulsewave
