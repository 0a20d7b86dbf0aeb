/*
 * Binds the align and split transforms to Python. Each binding copies its array arguments into
 * native storage and checks the envelope while it still holds the GIL, then runs the transform
 * with the GIL released, so the transform works on the copies and not on memory that Python code
 * could be changing meanwhile. The align overloads differ only in their amplitudes: none, real or
 * complex.
 */
#include "module/bindings.hpp"

#include "module/ArrayArgs.hpp"
#include "module/ComplexArgs.hpp"
#include "module/NativeCall.hpp"
#include "transform/Align.hpp"
#include "transform/Split.hpp"

namespace pulsewave {

namespace {
// dt is read before amp, so a bad dt is reported first.
template <class Amp>
EnvPtr alignScaled(const EnvPtr& env, const ArrayArg<double>& dt, const ArrayArg<Amp>& amp) {
    auto shifts = copyArray(dt, "dt");
    auto amps = copyArray(amp, "amp");
    requireEnvelope(env);
    // Both copies are handed over by move, so neither may be read after this line.
    return withoutGil([&] { return align(env, std::move(shifts), std::move(amps)); });
}

EnvPtr alignReal(const EnvPtr& env, const ArrayArg<double>& dt, const RealAmpArg& amp) {
    return alignScaled<float>(env, dt, amp.array);
}
}  // namespace

// Docstrings ("FAST aligning ...") are the module's documented texts, kept verbatim.
void register_align_split(py::module_& m) {
    m.def(
        "align",
        [](const EnvPtr& env, const ArrayArg<double>& dt) {
            auto shifts = copyArray(dt, "dt");
            requireEnvelope(env);
            return withoutGil([&] { return align(env, std::move(shifts)); });
        },
        py::arg("env").none(false), py::arg("dt"),
        "FAST aligning the envelope to the given time shifts.");
    // Registered ahead of the complex overload: within a pass pybind11 tries overloads in
    // registration order, so amplitudes that both would accept go to the real one.
    m.def("align", &alignReal, py::arg("env").none(false), py::arg("dt"), py::arg("amp"),
          "FAST aligning the envelope to the given time shifts and real amplitudes.");
    m.def("align", &alignScaled<std::complex<float>>, py::arg("env").none(false), py::arg("dt"),
          py::arg("amp"),
          "FAST aligning the envelope to the given time shifts and complex amplitudes.");
    m.def(
        "split",
        [](const EnvPtr& env, const ArrayArg<double>& starts, const ArrayArg<double>& ends) {
            auto blockStarts = copyArray(starts, "starts");
            auto blockEnds = copyArray(ends, "ends");
            requireEnvelope(env);
            // The two vectors are passed as they stand and stay owned by this frame, which
            // outlives the call.
            return withoutGil([&] { return split(env, blockStarts, blockEnds); });
        },
        py::arg("env").none(false), py::arg("starts"), py::arg("ends"),
        "Split env according to starts and ends.\nThe provided starts and ends must be "
        "pre-sorted and have the same length.");
}

}  // namespace pulsewave
