#include "module/bindings.hpp"

#include "envelopes/EnvMix.hpp"
#include "envelopes/MixExp.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

void register_mixing(py::module_& m) {
    // MixExp is an Envelope natively but is exposed under AbstractEnvelope only.
    EnvClass<MixExp, AbstractEnvelope> mixExp(m, "MixExp");
    addPickle<MixExp>(mixExp);
    EnvClass<EnvMix, AbstractEnvelope> envMix(m, "EnvMix");
    addPickle<EnvMix>(envMix);
}

}  // namespace pulsewave
