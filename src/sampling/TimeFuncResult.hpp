#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sampling/HugePages.hpp"
#include "sampling/LazyArray.hpp"
#include "sampling/SampleLimits.hpp"

namespace pulsewave {

// Samples of one sampling request and the grid time of sample 0.
template <class T>
struct TimeFuncResult {
    std::shared_ptr<LazyArray<T>> samples;
    double t0;
};

// Zero-filled shared sample vector that every shape operation fills.
template <class T>
std::shared_ptr<Samples<T>> makeSampleVector(std::uint64_t count) {
    checkSampleCount(static_cast<double>(count), "A sample vector");
    auto out = std::make_shared<Samples<T>>();
    reserveSamples(*out, static_cast<std::size_t>(count));
    out->resize(static_cast<std::size_t>(count));
    return out;
}

}  // namespace pulsewave
