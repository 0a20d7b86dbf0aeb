#pragma once

#include "instrument/FilterKernel.hpp"

namespace pulsewave {

// y[n] = (b0 x[n] + b1 x[n-1]) - a1 y[n-1]; state [x[n-1], y[n-1]].
class FirstOrderIir : public FilterKernel {
public:
    FirstOrderIir(double b0, double b1, double a1) : b0(b0), b1(b1), a1(a1) {}
    void process(double* data, std::size_t count) override;
    std::vector<double> state() const override { return {xPrev, yPrev}; }
    void setState(const std::vector<double>& state) override;

private:
    double b0;
    double b1;
    double a1;
    double xPrev = 0.0;
    double yPrev = 0.0;
};

}  // namespace pulsewave
