#include "module/bindings.hpp"

#include "sampling/VectorBuffer.hpp"

namespace pulsewave {

namespace {
template <class T>
void registerBuffer(py::module_& m, const char* name) {
    py::class_<VectorBuffer<T>, std::shared_ptr<VectorBuffer<T>>>(m, name, py::buffer_protocol())
        .def_buffer([](VectorBuffer<T>& b) {
            return py::buffer_info(b.data->data(), static_cast<py::ssize_t>(sizeof(T)),
                                   py::format_descriptor<T>::format(), 1,
                                   {static_cast<py::ssize_t>(b.data->size())},
                                   {static_cast<py::ssize_t>(sizeof(T))}, false);
        });
}
}  // namespace

void register_buffers(py::module_& m) {
    registerBuffer<float>(m, "RealVectorBuffer");
    registerBuffer<std::complex<float>>(m, "ComplexVectorBuffer");
}

}  // namespace pulsewave
