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

// What object.__reduce_ex__ gives at protocol 2 and above: (copyreg.__newobj__, (cls,),
// state), or TypeError "cannot pickle ..." for a class without __getstate__. The state of an
// instance of a Python subclass also carries its own attributes.
py::object reduce(py::handle self);

// Pickles every protocol as protocol 2 does. Protocols 0 and 1, and object.__reduce__, would go
// through copyreg, which instantiates pybind11's base class and aborts the process.
template <class PyClass>
void addReduce(PyClass& cls) {
    cls.def("__reduce__", &reduce);
    cls.def(
        "__reduce_ex__", [](py::handle self, int) { return reduce(self); }, py::arg("protocol"),
        py::pos_only());
}

// The two parts of a Python subclass instance's state, checked before anything is built.
struct SubclassState {
    py::bytes graph;
    py::object attributes;
};
SubclassState splitSubclassState(py::handle self, const py::tuple& state);
void restoreAttributes(py::handle self, const py::object& attributes);

// Adds __getstate__ and __setstate__ (the serialized byte string) to an envelope class, and the
// __setstate__ of the (bytes, attributes) state of Python subclass instances.
template <class C, class PyClass>
void addPickle(PyClass& cls) {
    cls.def(py::pickle(
        [](const EnvPtr& self) { return serializeToBytes(requireEnvelope(self, "self")); },
        [](const py::bytes& state) { return restoreAs<C>(state); }));
    cls.def(
        "__setstate__",
        [](py::detail::value_and_holder& v_h, const py::tuple& state) {
            const py::handle self(reinterpret_cast<PyObject*>(v_h.inst));
            const SubclassState parts = splitSubclassState(self, state);
            py::detail::initimpl::setstate<PyClass>(v_h, restoreAs<C>(parts.graph),
                                                    Py_TYPE(v_h.inst) != v_h.type->type);
            restoreAttributes(self, parts.attributes);
        },
        py::detail::is_new_style_constructor());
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
