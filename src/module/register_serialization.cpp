#include "module/bindings.hpp"

#include "module/NativeCall.hpp"
#include "module/pickle.hpp"
#include "serial/Reader.hpp"
#include "serial/Writer.hpp"

namespace pulsewave {

py::bytes serializeToBytes(const EnvPtr& env) {
    const ByteBlock bytes = withoutGil([&] { return serializeToBlock(*env); });
    return py::bytes(bytes.data(), bytes.size());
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
