/*
 * Binds the mix transform to Python. The envelope is checked while the GIL is held, and the native
 * transform then runs without it; the remaining arguments are plain numbers and a flag, already
 * converted by pybind11, so no Python object is needed during the run.
 */
#include "module/bindings.hpp"

#include "module/NativeCall.hpp"
#include "transform/Mix.hpp"

namespace pulsewave {

void register_mix(py::module_& m) {
    m.def(
        "mix",
        [](const EnvPtr& env, double df, double phase, bool dynamical) {
            requireEnvelope(env);
            return withoutGil([&] { return mix(env, df, phase, dynamical); });
        },
        py::arg("env").none(false), py::arg("df"), py::arg("phase"), py::arg("dynamical"),
        // The documented docstring, kept verbatim ("FAST", unbalanced brackets and all).
        "FAST mixing the envelope by the given df and phase.\ndynamical=True means phase keeps 0 "
        "at "
        "t=0 (i.e. env * exp(i * (-2* pi * df * t + phase)).\ndynamical=False means phase keeps 0 "
        "at t=dt(env>>dt) (i.e. env * exp(i * (-2* pi * df * (t - dt) + phase)).");
}

}  // namespace pulsewave
