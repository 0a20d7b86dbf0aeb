#pragma once

#include <memory>
#include <vector>

namespace pulsewave {

// Owner of a decoded sample vector handed to Python; never a vector of the cache.
template <class T>
struct VectorBuffer {
    explicit VectorBuffer(std::shared_ptr<std::vector<T>> data) : data(std::move(data)) {}
    std::shared_ptr<std::vector<T>> data;
};

}  // namespace pulsewave
