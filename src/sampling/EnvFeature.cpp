#include "sampling/EnvFeature.hpp"

namespace pulsewave {

namespace {
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    std::uint64_t h = kFnvOffsetBasis;
    for (int byte = 0; byte < 8; ++byte) {
        h ^= (bits >> (8 * byte)) & 0xffU;
        h *= kFnvPrime;
    }
    return h;
}
}  // namespace

bool EnvFeature::operator==(const EnvFeature& other) const {
    return values == other.values || *values == *other.values;
}

std::uint64_t EnvFeature::hash() const {
    std::uint64_t h = 0;
    for (std::int64_t v : *values) h ^= fnv1a(v);
    return h;
}

}  // namespace pulsewave
