/*
 * Converts between interpolation kinds and their words.
 */
#include "kernels/Resample.hpp"

#include <stdexcept>

namespace pulsewave {

// The match is exact and case-sensitive: "Linear" or an empty word throws.
Interpolation parseInterpolation(const std::string& word) {
    if (word == "hold") return Interpolation::Hold;
    if (word == "linear") return Interpolation::Linear;
    if (word == "cubic") return Interpolation::Cubic;
    throw std::invalid_argument("Unknown interpolation '" + word +
                                "': use 'hold', 'linear' or 'cubic'.");
}

const char* interpolationName(Interpolation kind) {
    switch (kind) {
        case Interpolation::Hold:
            return "hold";
        case Interpolation::Linear:
            return "linear";
        case Interpolation::Cubic:
            return "cubic";
    }
    // Reached only by a value outside the enumerators, such as a byte 3 cast to the type.
    return "?";
}

}  // namespace pulsewave
