#include "sampling/EnvFeature.hpp"

#include <cstring>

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

// Each element's hash is folded into the running one by a multiply-and-rotate step, so
// the result depends on positions: with a plain exclusive-or, equal elements (a symmetric
// Flattop's two edge widths) cancel and every such shape lands in one bucket.
bool EnvFeature::sameParams(const EnvFeature& other) const {
    return sameExact(exact.get(), other.exact.get());
}

bool EnvFeature::sameExact(const std::vector<double>* a, const std::vector<double>* b) {
    if (a == b) return true;
    if (!a || !b || a->size() != b->size()) return false;
    return std::memcmp(a->data(), b->data(), a->size() * sizeof(double)) == 0;
}

std::uint64_t EnvFeature::hashOf(const std::vector<std::int64_t>& values) {
    std::uint64_t h = 0;
    for (std::int64_t v : values) {
        h = (h ^ fnv1a(v)) * kFnvPrime;
        h ^= h >> 29;
    }
    return h;
}

}  // namespace pulsewave
