#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pulsewave {

// Cache key of a shape: the envelope's own feature vector, shared, never copied. Beside it,
// outside the hash and the equality, the exact parameters the features were rounded from:
// a shape found under an equal key serves only a key with identical parameters.
struct EnvFeature {
    std::shared_ptr<const std::vector<std::int64_t>> values;
    std::shared_ptr<const std::vector<double>> exact;

    bool operator==(const EnvFeature& other) const;
    // Whether a shape computed for `other` gives exactly this key's samples: the same
    // parameters bit for bit (keys without exact parameters only match each other).
    bool sameParams(const EnvFeature& other) const;
    // The 64-bit FNV-1a hashes of each element's little-endian bytes, combined in order.
    std::uint64_t hash() const { return hashOf(*values); }

    static std::uint64_t hashOf(const std::vector<std::int64_t>& values);
    // sameParams of two keys' exact parameters (null: none).
    static bool sameExact(const std::vector<double>* a, const std::vector<double>* b);
};

struct EnvFeatureHash {
    std::size_t operator()(const EnvFeature& f) const { return static_cast<std::size_t>(f.hash()); }
};

}  // namespace pulsewave
