#pragma once

#include <cstring>

namespace pulsewave {

// Bit for bit: -0 and +0 differ, and a NaN equals only its own bits. For values without
// padding (doubles, floats, complex floats).
template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The bits of `v` as an integer of its size (std::bit_cast, which C++17 lacks).
template <class To, class From>
To bitsOf(const From& v) {
    static_assert(sizeof(To) == sizeof(From));
    To out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

}  // namespace pulsewave
