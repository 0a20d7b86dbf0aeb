/*
 * Exposes the composite envelopes to Python, each through the same two steps: a class binding
 * related to AbstractEnvelope, then pickle support added to the binding that the first step
 * returned.
 */
#include "module/bindings.hpp"

#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

namespace {
template <class C>
void registerComposite(py::module_& m) {
    auto cls = bindNode<C, AbstractEnvelope>(m);
    addPickle<C>(cls);
}
}  // namespace

void register_composites(py::module_& m) {
    registerComposite<EnvShift>(m);
    registerComposite<EnvProd<float>>(m);
    registerComposite<EnvProd<std::complex<float>>>(m);
    registerComposite<EnvSum>(m);
}

}  // namespace pulsewave
