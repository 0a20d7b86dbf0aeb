#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "instrument/FilterKernel.hpp"

namespace pulsewave {

// Transfer function b(z) / a(z) in powers of z^-1, a[0] = 1 (scipy.signal.lfilter's b, a).
struct FilterCoefficients {
    std::vector<double> b;
    std::vector<double> a;
};

// A pre-distortion filter: immutable parameters; its coefficients follow from them and the
// grid step. Constructors refuse parameters that give an unstable filter.
class Predistortion {
public:
    virtual ~Predistortion() = default;
    virtual FilterCoefficients coefficients(double resolution) const = 0;
    // A fresh kernel with zero state.
    virtual std::unique_ptr<FilterKernel> kernel(double resolution) const = 0;
    virtual std::size_t stateSize() const = 0;
    virtual std::string repr() const = 0;
};

using PredistortionPtr = std::shared_ptr<const Predistortion>;

// Throws std::invalid_argument unless the grid step is finite and positive.
void requireResolution(double resolution);

}  // namespace pulsewave
