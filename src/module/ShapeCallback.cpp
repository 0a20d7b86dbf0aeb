/*
 * Wraps a Python callable so that the native sampler can use it as a shape. Each call takes the
 * GIL, passes the sample times and the parameters as positional arguments, and checks the result
 * before its values reach the output. The checks run from type to dtype to length to finiteness,
 * so the conversion to doubles sees only an array already known to fit. Any failure becomes a
 * Python exception whose message starts with the shape's name and the callable's role.
 */
#include "module/ShapeCallback.hpp"

#include <complex>
#include <vector>

#include "kernels/FiniteCopy.hpp"

namespace pulsewave {

namespace {

// Owns a reference to the callable. The registry is a static that outlives the interpreter:
// a reference dropped after finalization (or without the GIL) is left alone, not released.
class PyRef {
public:
    explicit PyRef(py::object o) : obj(std::move(o)) {}
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() {
        // release() empties obj, so the member destructor that follows finds nothing to decrement.
        // In the normal case obj keeps its pointer and that destructor drops the reference.
        if (!Py_IsInitialized() || !PyGILState_Check()) (void)obj.release();
    }
    const py::object& get() const { return obj; }

private:
    py::object obj;
};

// Sets the Python error first, because error_already_set picks up the pending one when it is
// constructed. The GIL must be held.
[[noreturn]] void fail(PyObject* type, const std::string& message) {
    py::set_error(type, message.c_str());
    throw py::error_already_set();
}

class Caller {
public:
    Caller(py::object fn, std::string shapeName, const char* role, bool isComplex)
        : fn(std::make_shared<PyRef>(std::move(fn))),
          prefix("Shape '" + shapeName + "': its " + role + " "),
          isComplex(isComplex) {}

    // Sampling runs without the GIL, on any thread: take it for the call.
    void operator()(const ShapeTimes& t, const std::vector<double>& params, ShapeValues out) const {
        // Declared first so that it is destroyed last: the array, the tuple and the result below
        // drop their references while the GIL is still held.
        const py::gil_scoped_acquire gil;
        py::array_t<double> times(static_cast<py::ssize_t>(t.count));
        t.write(times.mutable_data());
        py::tuple args(params.size() + 1);
        args[0] = times;
        for (std::size_t k = 0; k < params.size(); ++k) args[k + 1] = py::float_(params[k]);
        py::object result;
        try {
            result = fn->get()(*args);
        } catch (py::error_already_set& e) {
            // Sets a RuntimeError with the callable's own exception as its cause; the throw below
            // then picks up that new error.
            py::raise_from(e, PyExc_RuntimeError, (prefix + "raised an exception").c_str());
            throw py::error_already_set();
        }
        copyChecked(result, t.count, out);
    }

private:
    void copyChecked(const py::object& result, std::size_t n, ShapeValues out) const {
        const py::array values = py::array::ensure(result);
        if (!values) {
            PyErr_Clear();
            fail(PyExc_TypeError, prefix + "returned " +
                                      py::str(py::type::of(result)).cast<std::string>() +
                                      ", not an array of numbers");
        }
        const char kind = values.dtype().kind();
        if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b' && kind != 'c')
            fail(PyExc_TypeError, prefix + "returned an array of dtype " +
                                      py::str(values.dtype()).cast<std::string>() +
                                      "; it must return real or complex numbers");
        // Must come before the conversion: forcecast would turn complex values into doubles by
        // dropping their imaginary parts.
        if (kind == 'c' && !isComplex)
            fail(PyExc_TypeError, prefix +
                                      "returned complex values, but the shape was registered "
                                      "as real: register it with is_complex=True");
        // Nothing is broadcast: a scalar is refused as "shape ()", and a 2 by 3 array as "shape
        // (2, 3)".
        if (values.ndim() != 1 || static_cast<std::size_t>(values.shape(0)) != n) {
            std::string got = "shape (";
            for (py::ssize_t d = 0; d < values.ndim(); ++d)
                got += (d ? ", " : "") + std::to_string(values.shape(d));
            fail(PyExc_ValueError, prefix + "returned an array of " + got +
                                       "); it must be one-dimensional with one value per time (" +
                                       std::to_string(n) + ")");
        }
        // A complex element is two doubles, real then imaginary, so 3 times give 6 doubles. Real
        // results of a complex shape gain zero imaginary parts.
        if (isComplex)
            copyValues(py::array_t<std::complex<double>, kFlags>::ensure(values), 2 * n, out);
        else
            copyValues(py::array_t<double, kFlags>::ensure(values), n, out);
    }

    // c_style makes a strided result such as a[::2] contiguous, which the flat read in copyValues
    // relies on; forcecast lets integers and booleans become floating point.
    static constexpr int kFlags = py::array::c_style | py::array::forcecast;

    // `count` doubles of a contiguous array of doubles or complex doubles; the first that is
    // not finite is reported by its element index.
    template <class Array>
    void copyValues(const Array& values, std::size_t count, ShapeValues out) const {
        if (!values) throw py::error_already_set();
        const auto* src = reinterpret_cast<const double*>(values.data());
        // A null out.floats selects the double output. For a complex shape, k = 5 is the imaginary
        // part of element 2, hence the halving in the message.
        const std::size_t k = out.floats ? pulsewave::copyFinite(src, count, out.floats)
                                         : pulsewave::copyFinite(src, count, out.doubles);
        if (k != count)
            fail(PyExc_ValueError, prefix + "returned a non-finite value at element " +
                                       std::to_string(isComplex ? k / 2 : k) +
                                       "; samples must be finite");
    }

    // Shared so that copying a Caller changes only a C++ count; copying a py::object would touch
    // Python's count and need the GIL.
    std::shared_ptr<PyRef> fn;
    std::string prefix;
    bool isComplex;
};

}  // namespace

ShapeCallback pythonShapeCallback(py::object fn, const std::string& shapeName, const char* role,
                                  bool isComplex) {
    return Caller(std::move(fn), shapeName, role, isComplex);
}

}  // namespace pulsewave
