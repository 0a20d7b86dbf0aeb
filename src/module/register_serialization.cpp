#include "module/bindings.hpp"

namespace pulsewave {

void register_serialization(py::module_& /*m*/) {}

}  // namespace pulsewave
