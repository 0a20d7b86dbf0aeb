#include "module/bindings.hpp"

namespace pulsewave {

void register_mixing(py::module_& /*m*/) {}

}  // namespace pulsewave
