#include "module/bindings.hpp"

#include "envelopes/Gaussian.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

void register_primitives(py::module_& m) {
    EnvClass<Gaussian, Envelope> gaussian(m, "Gaussian");
    gaussian.def(py::init<double, double, float>(), py::arg("t0"), py::arg("w"), py::arg("amp"),
                 "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
                 "is the amplitude.");
    addPickle<Gaussian>(gaussian);
    gaussian.doc() = "Gaussian envelope.";
}

}  // namespace pulsewave
