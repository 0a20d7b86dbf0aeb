#include "envelopes/primitives/ShapeRegistry.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace pulsewave {

namespace {

// No fused multiply-add anywhere in the build: every clone rounds as operator[] does.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void writeBlock(double base, std::int32_t m, double resolution, double offset, double* dst) {
    for (std::int32_t j = 0; j < m; ++j)
        dst[j] = (base + static_cast<double>(j)) * resolution - offset;
}

}  // namespace

void ShapeTimes::write(double* out) const {
    // Below 2^53 the grid index first + b + j is the exact sum of two doubles, so each time is
    // the one operator[] gives; an int32 j converts in vectors where an int64 would not.
    constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
    constexpr std::uint64_t kBlock = std::uint64_t{1} << 30;
    if (count > kExact || first > kExact - count) {
        for (std::uint64_t k = 0; k < count; ++k) out[k] = (*this)[k];
        return;
    }
    for (std::uint64_t b = 0; b < count; b += kBlock) {
        const double base = static_cast<double>(first + b);
        const auto m = static_cast<std::int32_t>(std::min(kBlock, count - b));
        writeBlock(base, m, resolution, offset, out + b);
    }
}

ShapeRegistry& ShapeRegistry::instance() {
    // Initialised on first use, which C++ makes safe when several threads arrive at once.
    static ShapeRegistry registry;
    return registry;
}

std::shared_ptr<const ShapeFunction> ShapeRegistry::add(const std::string& name, bool isComplex,
                                                        ShapeCallback value,
                                                        ShapeCallback derivative) {
    if (name.empty()) throw std::invalid_argument("register_shape: the name is empty.");
    if (!value)
        throw std::invalid_argument("register_shape: no function given for '" + name + "'.");
    const std::lock_guard<std::mutex> lock(mutex);
    auto fn = std::make_shared<const ShapeFunction>(
        ShapeFunction{name, nextGeneration++, isComplex, std::move(value), std::move(derivative)});
    // Replaces only the table's pointer: an earlier function lives on while an envelope still
    // holds it.
    shapes[name] = fn;
    return fn;
}

std::shared_ptr<const ShapeFunction> ShapeRegistry::find(const std::string& name) const {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto it = shapes.find(name);
    if (it == shapes.end())
        throw std::invalid_argument("Shape '" + name +
                                    "' is not registered: call pulsewave.register_shape('" + name +
                                    "', fn) first.");
    // The pointer is copied before the lock is released, so a later add cannot invalidate it.
    return it->second;
}

}  // namespace pulsewave
