#pragma once

#include <complex>
#include <memory>
#include <unordered_map>
#include <vector>

#include "sampling/EnvFeature.hpp"
#include "sampling/Samples.hpp"

namespace pulsewave {

// Cached shapes of one (name, grid offset), keyed by features.
template <class T>
using ShapeTable = std::unordered_map<EnvFeature, std::shared_ptr<Samples<T>>, EnvFeatureHash>;

// Result of a cache lookup: the table for the start's grid offset, the grid time of
// sample 0 and the remainder of the start beyond it.
template <class T>
struct CacheSlot {
    std::shared_ptr<ShapeTable<T>> table;
    double gridTime;
    double offset;
};

}  // namespace pulsewave
