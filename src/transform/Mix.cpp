#include "transform/Mix.hpp"

#include "envelopes/mixing/EnvMix.hpp"
#include "transform/Rebuild.hpp"

namespace pulsewave {

// Sums and products are rebuilt around the mixed branches, each distinct node once. Each
// carrier shares its key with the one before where it can: a train's carriers then have one.
EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical) {
    std::shared_ptr<const MixExp> last;
    const Rebuild wrap({true, false}, [&](const EnvPtr& leaf, Rebuild::Built& out) {
        auto mixed = std::make_shared<EnvMix>(leaf, df, phase, dynamical, last.get());
        last = mixed->carrier;
        out.push_back(std::move(mixed));
    });
    return wrap.single(env);
}

}  // namespace pulsewave
