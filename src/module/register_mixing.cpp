#include "module/bindings.hpp"

#include "envelopes/mixing/EnvMix.hpp"
#include "envelopes/mixing/MixExp.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

void register_mixing(py::module_& m) {
    // MixExp is an Envelope natively but is exposed under AbstractEnvelope only.
    auto mixExp = bindNode<MixExp, AbstractEnvelope>(m);
    addPickle<MixExp>(mixExp);
    auto envMix = bindNode<EnvMix, AbstractEnvelope>(m);
    addPickle<EnvMix>(envMix);
}

}  // namespace pulsewave
