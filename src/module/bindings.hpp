#pragma once

// Included first by every binding file.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace py = pybind11;

namespace pulsewave {

// Envelope classes are held by shared pointer so nodes can hand out handles to themselves.
template <class T, class... Bases>
using EnvClass = py::class_<T, Bases..., std::shared_ptr<T>>;

// The Python class of a node type, under its definition's name.
template <class T, class... Bases>
EnvClass<T, Bases...> bindNode(py::module_& m) {
    return EnvClass<T, Bases...>(m, T::kInfo.name);
}

// None slips through pybind11's conversion pass as an empty handle; refuse it here.
inline const EnvPtr& requireEnvelope(const EnvPtr& env, const char* what = "env") {
    if (!env) throw py::type_error(std::string(what) + " must be an envelope, not None");
    return env;
}

void register_buffers(py::module_& m);
void register_wave_cache(py::module_& m);
void register_envelope_base(py::module_& m);
void register_primitives(py::module_& m);
void register_mixing(py::module_& m);
void register_composites(py::module_& m);
void register_decode(py::module_& m);
void register_serialization(py::module_& m);
void register_align_split(py::module_& m);
void register_mix(py::module_& m);
void register_shapes(py::module_& m);
void register_plot(py::module_& m);
void register_instrument(py::module_& m);

}  // namespace pulsewave
