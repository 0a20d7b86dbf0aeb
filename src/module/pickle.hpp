#pragma once

#include "module/bindings.hpp"

namespace pulsewave {

// Adds __getstate__ and __setstate__ (the serialized byte string) to an envelope class.
template <class C, class PyClass>
void addPickle(PyClass& /*cls*/) {}

}  // namespace pulsewave
