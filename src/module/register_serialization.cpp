#include "module/bindings.hpp"

#include <cstring>

#include "module/NativeCall.hpp"
#include "module/pickle.hpp"
#include "sampling/HugePages.hpp"
#include "serial/Reader.hpp"
#include "serial/Writer.hpp"

namespace pulsewave {

py::bytes serializeToBytes(const EnvPtr& env) {
    const ByteBlock bytes = withoutGil([&] { return serializeToBlock(*env); });
    // Made empty and advised first: a long graph's copy then faults per huge page, not per page.
    PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes.size()));
    if (!made) throw py::error_already_set();
    auto out = py::reinterpret_steal<py::bytes>(made);
    char* into = PyBytes_AS_STRING(made);
    adviseHugePages(into, bytes.size());
    std::memcpy(into, bytes.data(), bytes.size());
    return out;
}

EnvPtr deserializeBytes(const py::bytes& data) {
    char* buffer = nullptr;
    Py_ssize_t length = 0;
    if (PyBytes_AsStringAndSize(data.ptr(), &buffer, &length) != 0) throw py::error_already_set();
    // Read in place: `data` holds the bytes object, which nothing can change or free.
    const std::string_view bytes(buffer, static_cast<std::size_t>(length));
    return withoutGil([&] { return deserialize(bytes); });
}

std::string pythonClassName(const EnvPtr& env) {
    return py::type::of(py::cast(env)).attr("__name__").cast<std::string>();
}

void register_serialization(py::module_& m) {
    m.def(
        "serialization", [](const EnvPtr& env) { return serializeToBytes(requireEnvelope(env)); },
        py::arg("env").none(false), "Serializes the envelope to support pickle.dumps.");
    // "Serializes" for the reader too: the documented docstring, kept verbatim.
    m.def("deserialization", &deserializeBytes, py::arg("serialized"),
          "Serializes the envelope to support pickle.loads.");
}

}  // namespace pulsewave
