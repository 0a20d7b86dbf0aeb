#include "module/pickle.hpp"

#include <string>

namespace pulsewave {

namespace {

// The attributes Python itself would pickle for `self`: its __dict__, and the values of its
// __slots__ as (dict, slots) when it has any. None when there is nothing to keep.
py::object ownAttributes(py::handle self) {
    py::object dict = py::getattr(self, "__dict__", py::none());
    if (!dict.is_none() && py::len(dict) == 0) dict = py::none();
    py::dict slots;
    const py::object names = py::module_::import("copyreg").attr("_slotnames")(py::type::of(self));
    for (const py::handle name : names)
        if (py::hasattr(self, name)) slots[name] = py::getattr(self, name);
    if (slots.empty()) return dict;
    return py::make_tuple(dict, slots);
}

// Only our own __getstate__ returns the bare graph; a subclass that defines its own keeps
// its state as it wrote it.
bool usesNativeGetState(py::handle self) {
    const py::object getstate = py::type::of(self).attr("__getstate__");
    PyObject* function = getstate.ptr();
    // pybind11 keeps its methods wrapped as instance methods in the class dictionary.
    if (PyInstanceMethod_Check(function)) function = PyInstanceMethod_GET_FUNCTION(function);
    return PyCFunction_Check(function) != 0;
}

[[noreturn]] void badSubclassState(py::handle self) {
    throw py::type_error(py::type::of(self).attr("__name__").cast<std::string>() +
                         ".__setstate__ expects the serialized bytes, or a (bytes, attributes) "
                         "tuple for an instance of a Python subclass.");
}

}  // namespace

py::object reduce(py::handle self) {
    const py::object getstate = py::getattr(self, "__getstate__", py::none());
    if (getstate.is_none())
        throw py::type_error("cannot pickle '" + std::string(Py_TYPE(self.ptr())->tp_name) +
                             "' object");
    py::object state = getstate();
    if (PyBytes_Check(state.ptr()) && usesNativeGetState(self)) {
        const py::object attributes = ownAttributes(self);
        if (!attributes.is_none()) state = py::make_tuple(state, attributes);
    }
    const py::object newobj = py::module_::import("copyreg").attr("__newobj__");
    return py::make_tuple(newobj, py::make_tuple(py::type::of(self)), state, py::none(),
                          py::none());
}

SubclassState splitSubclassState(py::handle self, const py::tuple& state) {
    if (state.size() != 2 || !PyBytes_Check(state[0].ptr())) badSubclassState(self);
    const py::object attributes = state[1];
    py::object dict = attributes;
    if (py::isinstance<py::tuple>(attributes)) {
        const py::tuple both = attributes;
        if (both.size() != 2 || !(both[1].is_none() || py::isinstance<py::dict>(both[1])))
            badSubclassState(self);
        dict = both[0];
    }
    if (!(dict.is_none() || py::isinstance<py::dict>(dict))) badSubclassState(self);
    // A plain instance has no __dict__ to restore into: refuse before it is initialised.
    if (!dict.is_none() && py::len(dict) > 0 && !py::hasattr(self, "__dict__"))
        badSubclassState(self);
    return {state[0].cast<py::bytes>(), attributes};
}

void restoreAttributes(py::handle self, const py::object& attributes) {
    py::object dict = attributes;
    py::object slots = py::none();
    if (py::isinstance<py::tuple>(attributes)) {
        dict = attributes[py::int_(0)];
        slots = attributes[py::int_(1)];
    }
    if (!dict.is_none()) self.attr("__dict__").attr("update")(dict);
    if (!slots.is_none())
        for (const auto item : slots.cast<py::dict>()) py::setattr(self, item.first, item.second);
}

}  // namespace pulsewave
