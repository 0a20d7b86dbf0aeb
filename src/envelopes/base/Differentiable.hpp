#pragma once

#include <cstdint>
#include <vector>

namespace pulsewave {

// A real primitive whose shape has a derivative that drag() can use: d/dt of the normalized
// shape, in the envelope's own time unit, at the same sample times as realShape.
class Differentiable {
public:
    virtual ~Differentiable() = default;
    virtual std::vector<double> derivativeShape(double offset, std::uint64_t count,
                                                double resolution) const = 0;

protected:
    Differentiable() = default;
    Differentiable(const Differentiable&) = default;
    Differentiable& operator=(const Differentiable&) = default;
};

}  // namespace pulsewave
