#pragma once

#include <cstring>

namespace pulsewave {

// Bit for bit: -0 and +0 differ, and a NaN equals only its own bits. For values without
// padding (doubles, floats, complex floats).
template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace pulsewave
