#pragma once

#include <memory>
#include <vector>

#include "sampling/Samples.hpp"

namespace pulsewave {

// Owner of a decoded sample vector handed to Python; never a vector of the cache.
template <class T>
struct VectorBuffer {
    explicit VectorBuffer(std::shared_ptr<Samples<T>> data) : data(std::move(data)) {}
    std::shared_ptr<Samples<T>> data;
};

}  // namespace pulsewave
