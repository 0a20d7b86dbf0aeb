/*
 * Starts the Python extension module. The entry point compares the interpreter's version with the
 * compiled one, sets up pybind11's internals, and then has the module created and filled by the
 * register functions. Python calls it through a C interface, so the errors caught here become an
 * ImportError with a null return.
 */
#include "module/bindings.hpp"

#include <cstring>

#ifndef PULSEWAVE_VERSION
#error "PULSEWAVE_VERSION (the project version) is defined by CMakeLists.txt"
#endif

namespace {

PyObject* initModule() {
    // Static because Python keeps a pointer to the definition for as long as the module lives.
    static PyModuleDef def;
    auto m = py::module_::create_extension_module(
        "pulsewave", "Pulse envelopes implemented natively in C++, sampled through a shape cache.",
        &def);
    m.attr("__version__") = PULSEWAVE_VERSION;
    // Order matters: pybind11 refuses a class whose base is not registered yet.
    pulsewave::register_buffers(m);
    pulsewave::register_wave_cache(m);
    pulsewave::register_envelope_base(m);
    pulsewave::register_primitives(m);
    pulsewave::register_mixing(m);
    pulsewave::register_composites(m);
    pulsewave::register_decode(m);
    pulsewave::register_serialization(m);
    pulsewave::register_align_split(m);
    pulsewave::register_mix(m);
    pulsewave::register_shapes(m);
    pulsewave::register_plot(m);
    pulsewave::register_instrument(m);
    // Hands the reference to the interpreter; otherwise m would drop it on return.
    return m.release().ptr();
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_pulsewave() {
    // Refuse any interpreter of another minor version than the headers we were built with.
    const char* compiled =
        PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);
    const char* runtime = Py_GetVersion();
    const std::size_t len = std::strlen(compiled);
    // The digit test stops a prefix from matching: compiled "3.1" against runtime "3.12.1" finds a
    // 2 next and is refused, while "3.12" finds a dot and passes.
    if (std::strncmp(runtime, compiled, len) != 0 || (runtime[len] >= '0' && runtime[len] <= '9')) {
        PyErr_Format(PyExc_ImportError,
                     "Python version mismatch: module was compiled for Python %s, but the "
                     "interpreter version is incompatible: %s.",
                     compiled, runtime);
        return nullptr;
    }
    try {
        py::detail::ensure_internals();
        return initModule();
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
    } catch (const std::exception& e) {
        py::set_error(PyExc_ImportError, e.what());
    }
    return nullptr;
}
