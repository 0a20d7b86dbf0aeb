#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "instrument/FilterKernel.hpp"
#include "instrument/Predistortion.hpp"

namespace pulsewave {

// Filters applied in order at one grid step, each with its own carried state.
class FilterChain {
public:
    using State = std::vector<std::vector<double>>;

    FilterChain(const std::vector<PredistortionPtr>& filters, double resolution);

    // Starts from `state` (one vector per filter, of the filter's state size) instead of zeros.
    void setState(const State& state);
    State state() const;
    // Filters in place, block by block through all filters so the data stays in cache.
    void run(double* data, std::size_t count);

private:
    std::vector<PredistortionPtr> filters;
    std::vector<std::unique_ptr<FilterKernel>> kernels;
};

}  // namespace pulsewave
