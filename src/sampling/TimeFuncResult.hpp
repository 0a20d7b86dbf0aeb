#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sampling/HugePages.hpp"
#include "sampling/LazyArray.hpp"
#include "sampling/SampleLimits.hpp"
#include "sampling/ShapeRoom.hpp"

namespace pulsewave {

// Samples of one sampling request and the grid time of sample 0.
template <class T>
struct TimeFuncResult {
    std::shared_ptr<LazyArray<T>> samples;
    double t0;
};

// Zero-filled shared sample vector that every shape operation fills: in the room a cache
// offers for the shape being computed on this thread, when it is of that length. With
// `everyWritten` the samples are left as the memory holds them, for a caller that writes
// each one: a train off the grid makes many short shapes, and would write each twice.
template <class T>
std::shared_ptr<Samples<T>> makeSampleVector(std::uint64_t count, bool everyWritten = false) {
    checkSampleCount(static_cast<double>(count), "A sample vector");
    if (ShapeRoom<T>* room = ShapeRoom<T>::offered())
        if (auto in = room->take(static_cast<std::size_t>(count), everyWritten)) return in;
    auto out = everyWritten ? std::make_shared<Samples<T>>(SampleAllocator<T>::leavingUnset())
                            : std::make_shared<Samples<T>>();
    reserveSamples(*out, static_cast<std::size_t>(count));
    out->resize(static_cast<std::size_t>(count));
    return out;
}

}  // namespace pulsewave
