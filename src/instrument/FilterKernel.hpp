#pragma once

#include <cstddef>
#include <vector>

namespace pulsewave {

// A filter with its coefficients fixed for one grid step and its memory of past samples.
// Running blocks one after another gives exactly what one run over the joined blocks gives.
class FilterKernel {
public:
    virtual ~FilterKernel() = default;
    // Filters in place.
    virtual void process(double* data, std::size_t count) = 0;
    virtual std::vector<double> state() const = 0;
    // `state` has the size state() returns (checked by the chain).
    virtual void setState(const std::vector<double>& state) = 0;
};

}  // namespace pulsewave
