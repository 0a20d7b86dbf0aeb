#pragma once

#include "module/bindings.hpp"

#include <string>
#include <typeinfo>
#include <utility>

#include "envelopes/base/Envelope.hpp"

namespace pulsewave {

// The byte string of the graph rooted at `env`, as a Python bytes object.
py::bytes serializeToBytes(const EnvPtr& env);
// Copies the bytes object's data (embedded zeros included) and reads the graph from it.
EnvPtr deserializeBytes(const py::bytes& data);
// Python class name of a node, for messages.
std::string pythonClassName(const EnvPtr& env);

// The root of `state`, refused unless it is exactly a C: the instance pickle made for C
// must not end up holding a node of another class.
template <class C>
std::shared_ptr<C> restoreAs(const py::bytes& state) {
    EnvPtr root = deserializeBytes(state);
    if (typeid(*root) != typeid(C)) {
        const std::string wanted = py::type::of<C>().attr("__name__").template cast<std::string>();
        throw py::type_error(wanted + ".__setstate__ cannot restore the state of a " +
                             pythonClassName(root) + ".");
    }
    return std::static_pointer_cast<C>(root);
}

// Adds __getstate__ and __setstate__ (the serialized byte string) to an envelope class.
template <class C, class PyClass>
void addPickle(PyClass& cls) {
    cls.def(py::pickle(
        [](const EnvPtr& self) { return serializeToBytes(requireEnvelope(self, "self")); },
        [](const py::bytes& state) { return restoreAs<C>(state); }));
}

// A primitive's Python class under its definition's name: the constructor with its named
// arguments, pickling and the docstrings.
template <class C, class Init, class... Names>
void bindPrimitive(py::module_& m, Init init, const char* initDoc, const char* classDoc,
                   Names... argNames) {
    auto cls = bindNode<C, Envelope>(m);
    cls.def(std::move(init), py::arg(argNames)..., initDoc);
    addPickle<C>(cls);
    cls.doc() = classDoc;
}

}  // namespace pulsewave
