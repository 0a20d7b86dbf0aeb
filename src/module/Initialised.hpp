#pragma once

#include "module/bindings.hpp"

#include <string>
#include <typeinfo>

namespace pulsewave {

// True once __init__ (or an operation that returned the object) has built the native object.
// `Cls.__new__(Cls)` alone leaves an instance whose storage is raw memory.
template <class T>
bool holdsNativeObject(py::handle self) {
    // Registered once, for the module's life: looked up once, not on every call.
    static const py::detail::type_info* const type = py::detail::get_type_info(typeid(T));
    auto* inst = reinterpret_cast<py::detail::instance*>(self.ptr());
    return inst->get_value_and_holder(type).holder_constructed();
}

inline py::type_error uninitialisedError(py::handle self) {
    const auto name = py::type::of(self).attr("__name__").cast<std::string>();
    return py::type_error(name + " object is not initialised: it was made by __new__ without " +
                          name + ".__init__");
}

// An argument of a registered class T whose native object exists; T& alone would hand an
// uninitialised instance's raw memory to the call.
template <class T>
struct Initialised {
    T* object = nullptr;
    T& operator*() const { return *object; }
    T* operator->() const { return object; }
};

}  // namespace pulsewave

namespace pybind11::detail {

template <class T>
struct type_caster<pulsewave::Initialised<T>> {
    PYBIND11_TYPE_CASTER(pulsewave::Initialised<T>, make_caster<T>::name);

    bool load(handle src, bool convert) {
        make_caster<T> inner;
        if (!inner.load(src, convert)) return false;
        if (!pulsewave::holdsNativeObject<T>(src)) throw pulsewave::uninitialisedError(src);
        value.object = &cast_op<T&>(inner);
        return true;
    }
};

}  // namespace pybind11::detail
