#pragma once

#include <memory>
#include <vector>

namespace pulsewave {

// A run of samples that is one cached vector times a scale, times at most one carrier: what
// most children of a sum reduce to. Lets a sum accumulate them without a LazyArray each.
template <class T>
struct PlainRun {
    const std::vector<T>* data = nullptr;
    T scale{};
    double t0 = 0.0;
    // Keeps `data` alive when it is not the cache's (a shape the cache could not serve).
    std::shared_ptr<const std::vector<T>> owner;
    // A carrier the scaled samples are then multiplied by, element by element, as a mixed
    // child's lazy product is; null for most runs. Kept alive by factorOwner.
    const std::vector<T>* factor = nullptr;
    std::shared_ptr<const std::vector<T>> factorOwner;
};

}  // namespace pulsewave
