#include "module/bindings.hpp"

namespace pulsewave {

void register_mix(py::module_& /*m*/) {}

}  // namespace pulsewave
