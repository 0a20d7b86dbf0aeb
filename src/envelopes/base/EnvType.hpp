#pragma once

#include <cstdint>

namespace pulsewave {

// One tag per concrete node class; it is also the first byte of a node's serialized record.
enum class EnvType : std::uint8_t {
    Gaussian = 0,
    GaussianDRAG = 1,
    CosineDRAG = 2,
    Triangle = 3,
    Rect = 4,
    Flattop = 5,
    RippleRect = 6,
    MixExp = 7,
    EnvMix = 8,
    EnvShift = 9,
    EnvProd = 10,
    EnvSum = 11,
    Sampled = 12,
    Shape = 13,
    Sech = 14,
    Hann = 15,
    Blackman = 16,
    Kaiser = 17,
    SuperGaussian = 18,
    FlattopDRAG = 19,
    Drag = 20,
};

}  // namespace pulsewave
