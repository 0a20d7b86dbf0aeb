#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "sampling/Samples.hpp"

namespace pulsewave {

// A start its caller has placed on the cache's grid already (see WaveCache::gridPlace): a
// primitive asked for its run at start `at` takes sample k and offset key r as they are.
struct KnownPlace {
    double at = std::numeric_limits<double>::quiet_NaN();  // no start: never matches
    std::int64_t k = 0;
    std::int64_t r = 0;
};

// A run of samples that is one cached vector times a scale, times at most one carrier: what
// most children of a sum reduce to. Lets a sum accumulate them without a LazyArray each.
template <class T>
struct PlainRun {
    const Samples<T>* data = nullptr;
    T scale{};
    double t0 = 0.0;
    // Keeps `data` alive when it is not the cache's (a shape the cache could not serve).
    std::shared_ptr<const Samples<T>> owner;
    // A carrier the scaled samples are then multiplied by, element by element, as a mixed
    // child's lazy product is; null for most runs. Kept alive by factorOwner.
    const Samples<T>* factor = nullptr;
    std::shared_ptr<const Samples<T>> factorOwner;
    // Given by the caller, where it knows it; a filled run has none.
    KnownPlace known;
};

}  // namespace pulsewave
