#pragma once

#include "module/bindings.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sampling/HugePages.hpp"

namespace pulsewave {

// Typed array with forced casting and no layout requirement: a strided or reversed view of
// the right element type matches without conversion, anything NumPy can cast matches after it.
template <class T>
using ArrayArg = py::array_t<T, py::array::forcecast>;

// Copies the elements of a one-dimensional array, in index order, into a vector owned by the
// caller, so the operation never touches NumPy memory.
template <class T>
std::vector<T> copyArray(const ArrayArg<T>& array, const char* name) {
    // shape(0) raises pybind11's "invalid axis: 0 (ndim = 0)" IndexError for a scalar array.
    const py::ssize_t n = array.shape(0);
    // Reading only the first axis would silently drop the rest of the data.
    if (array.ndim() > 1)
        throw py::value_error(std::string(name) + " must be a one-dimensional array, not ndim = " +
                              std::to_string(array.ndim()));
    std::vector<T> values;
    if (n == 0) return values;
    // A long array's copy then faults once per huge page, not once per page.
    reserveSamples(values, static_cast<std::size_t>(n));
    const auto* base = reinterpret_cast<const char*>(array.data());
    const py::ssize_t stride = array.strides(0);
    if (stride == static_cast<py::ssize_t>(sizeof(T)) &&
        reinterpret_cast<std::uintptr_t>(base) % alignof(T) == 0) {
        const T* first = reinterpret_cast<const T*>(base);
        values.assign(first, first + n);  // one pass: no zero-fill first
        return values;
    }
    values.resize(static_cast<std::size_t>(n));
    // memcpy per element: views may be negatively strided or unaligned.
    for (py::ssize_t i = 0; i < n; ++i) std::memcpy(&values[i], base + i * stride, sizeof(T));
    return values;
}

}  // namespace pulsewave
