#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pulsewave {

// Cache key of a shape: the envelope's own feature vector, shared, never copied.
struct EnvFeature {
    std::shared_ptr<const std::vector<std::int64_t>> values;

    bool operator==(const EnvFeature& other) const;
    // XOR of the 64-bit FNV-1a hashes of each element's little-endian bytes.
    std::uint64_t hash() const;
};

struct EnvFeatureHash {
    std::size_t operator()(const EnvFeature& f) const { return static_cast<std::size_t>(f.hash()); }
};

}  // namespace pulsewave
