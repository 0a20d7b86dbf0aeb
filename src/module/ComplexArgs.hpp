#pragma once

#include "module/bindings.hpp"

#include "module/ArrayArgs.hpp"

#include <complex>

namespace pulsewave {

// True for NumPy values of a complex type: scalars (numpy.complex64, numpy.clongdouble, ...)
// and arrays. They convert to float through __float__ with only a warning, so a real overload
// must never take them.
inline bool isComplexNumpy(py::handle src) {
    const py::object dtype = py::getattr(src, "dtype", py::none());
    return py::isinstance<py::dtype>(dtype) && dtype.cast<py::dtype>().kind() == 'c';
}

// True when src holds complex values: a complex NumPy value, or an object (a list of Python
// complex numbers, say) that NumPy turns into a complex array.
inline bool holdsComplexValues(py::handle src) {
    if (PyComplex_Check(src.ptr()) || isComplexNumpy(src)) return true;
    if (py::isinstance<py::array>(src)) return false;
    try {
        return isComplexNumpy(py::module_::import("numpy").attr("asarray")(src));
    } catch (const py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;  // KeyboardInterrupt and the like
        return false;  // not NumPy's to convert; the array caster refuses it in its turn
    }
}

// A complex factor. A complex NumPy value matches already in the first overload pass, where a
// Python complex does, instead of falling through to the real overload in the second.
struct ComplexArg {
    std::complex<float> value;
};

// Real amplitudes that refuse complex values, so that those reach the complex overload
// (in either pass) instead of being cast to float32 with their imaginary parts dropped.
struct RealAmpArg {
    ArrayArg<float> array;
};

}  // namespace pulsewave

namespace pybind11::detail {

template <>
struct type_caster<pulsewave::ComplexArg> {
    PYBIND11_TYPE_CASTER(pulsewave::ComplexArg, make_caster<std::complex<float>>::name);

    bool load(handle src, bool convert) {
        make_caster<std::complex<float>> inner;
        if (!inner.load(src, convert || pulsewave::isComplexNumpy(src))) return false;
        value.value = cast_op<std::complex<float>>(std::move(inner));
        return true;
    }
};

template <>
struct type_caster<pulsewave::RealAmpArg> {
    PYBIND11_TYPE_CASTER(pulsewave::RealAmpArg, make_caster<pulsewave::ArrayArg<float>>::name);

    bool load(handle src, bool convert) {
        // Without conversion only arrays can match, and their dtype tells at once.
        if ((convert || isinstance<array>(src)) && pulsewave::holdsComplexValues(src)) return false;
        make_caster<pulsewave::ArrayArg<float>> inner;
        if (!inner.load(src, convert)) return false;
        value.array = cast_op<pulsewave::ArrayArg<float>&&>(std::move(inner));
        return true;
    }
};

}  // namespace pybind11::detail
