#pragma once

#include "module/bindings.hpp"

#include <memory>
#include <string>

#include "envelopes/primitives/ShapeRegistry.hpp"

namespace pulsewave {

// The core's ShapeCallback over a Python callable fn(t, *params): checks what fn returns and
// raises a Python exception naming the shape for anything wrong.
ShapeCallback pythonShapeCallback(py::object fn, const std::string& shapeName, const char* role,
                                  bool isComplex);

}  // namespace pulsewave
