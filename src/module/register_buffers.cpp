#include "module/bindings.hpp"

#include "module/Initialised.hpp"
#include "module/pickle.hpp"
#include "sampling/VectorBuffer.hpp"

#include <string>

namespace pulsewave {

namespace {
// pybind11 hands the buffer callback a reference even for an instance that __new__ made
// without __init__; refuse such an instance before that reference is formed.
template <class T>
int getInitialisedBuffer(PyObject* self, Py_buffer* view, int flags) {
    if (!holdsNativeObject<VectorBuffer<T>>(self)) {
        if (view) view->obj = nullptr;
        uninitialisedError(self).set_error();
        return -1;
    }
    return py::detail::pybind11_getbuffer(self, view, flags);
}

template <class T>
void registerBuffer(py::module_& m, const char* name) {
    py::class_<VectorBuffer<T>, std::shared_ptr<VectorBuffer<T>>> cls(m, name,
                                                                      py::buffer_protocol());
    cls.def_buffer([](VectorBuffer<T>& b) {
        return py::buffer_info(b.data->data(), static_cast<py::ssize_t>(sizeof(T)),
                               py::format_descriptor<T>::format(), 1,
                               {static_cast<py::ssize_t>(b.data->size())},
                               {static_cast<py::ssize_t>(sizeof(T))}, false);
    });
    // Only decode_envelope makes sample buffers: an instance from __new__ would hold nothing.
    cls.def_static("__new__", [name](const py::args&, const py::kwargs&) -> py::object {
        throw py::type_error(std::string(name) +
                             " cannot be created from Python: decode_envelope makes it");
    });
    // A bare instance can still come from a base class's __new__.
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_as_buffer->bf_getbuffer =
        &getInitialisedBuffer<T>;
    addReduce(cls);
}
}  // namespace

void register_buffers(py::module_& m) {
    registerBuffer<float>(m, "RealVectorBuffer");
    registerBuffer<std::complex<float>>(m, "ComplexVectorBuffer");
}

}  // namespace pulsewave
