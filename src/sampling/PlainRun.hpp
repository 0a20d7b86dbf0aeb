#pragma once

#include <memory>
#include <vector>

namespace pulsewave {

// A run of samples that is one cached vector times a scale, with no further factors: what
// most children of a sum reduce to. Lets a sum accumulate them without a LazyArray each.
template <class T>
struct PlainRun {
    const std::vector<T>* data = nullptr;
    T scale{};
    double t0 = 0.0;
    // Keeps `data` alive when it is not the cache's (a shape the cache could not serve).
    std::shared_ptr<const std::vector<T>> owner;
};

}  // namespace pulsewave
