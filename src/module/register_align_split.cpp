#include "module/bindings.hpp"

namespace pulsewave {

void register_align_split(py::module_& /*m*/) {}

}  // namespace pulsewave
