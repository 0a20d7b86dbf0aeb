#include "transform/Mix.hpp"

#include "common/NodePool.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "envelopes/mixing/EnvMix.hpp"
#include "transform/Rebuild.hpp"

namespace pulsewave {

// Sums and products are rebuilt around the mixed branches, each distinct node once. Each
// carrier shares its key with the one before where it can: a train's carriers then have one.
EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical) {
    // Held by the previous EnvMix, which the rebuilt graph keeps.
    const MixExp* last = nullptr;
    const Rebuild wrap({true, false}, [&](const EnvPtr& leaf, Rebuild::Built& out) {
        auto mixed = makeNode<EnvMix>(leaf, df, phase, dynamical, last);
        last = mixed->carrier.get();
        out.push_back(std::move(mixed));
    });
    EnvPtr mixed = wrap.single(env);
    // Every leaf keeps its extent and turns complex; when every sum below has children, every
    // path ends at a leaf, so the mixed sum spans what the input spans, complex.
    if (env->envType == EnvType::EnvSum && mixed->envType == EnvType::EnvSum) {
        EnvSum::Summary s = static_cast<const EnvSum&>(*env).summarised();
        if (s.extentKnown) {
            s.complex = true;
            static_cast<EnvSum&>(*mixed).presetSummary(s);
        }
    }
    return mixed;
}

}  // namespace pulsewave
