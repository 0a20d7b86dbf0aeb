#pragma once

#include <vector>

#include "instrument/FilterKernel.hpp"

namespace pulsewave {

// y[n] = sum over k of h[k] x[n-k], summed in order of k; state: the last K-1 inputs, oldest
// first.
class FirKernel : public FilterKernel {
public:
    explicit FirKernel(std::vector<double> taps);
    void process(double* data, std::size_t count) override;
    std::vector<double> state() const override;
    void setState(const std::vector<double>& state) override;

private:
    std::vector<double> taps;
    std::vector<double> window;  // K-1 past inputs, then the block being filtered
};

}  // namespace pulsewave
