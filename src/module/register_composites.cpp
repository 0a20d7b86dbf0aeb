#include "module/bindings.hpp"

#include "envelopes/EnvProd.hpp"
#include "envelopes/EnvShift.hpp"
#include "envelopes/EnvSum.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

namespace {
template <class C>
void registerComposite(py::module_& m, const char* name) {
    EnvClass<C, AbstractEnvelope> cls(m, name);
    addPickle<C>(cls);
}
}  // namespace

void register_composites(py::module_& m) {
    registerComposite<EnvShift>(m, "EnvShift");
    registerComposite<EnvProd<float>>(m, "RealEnvProd");
    registerComposite<EnvProd<std::complex<float>>>(m, "COMPLEXEnvProd");
    registerComposite<EnvSum>(m, "EnvSum");
}

}  // namespace pulsewave
