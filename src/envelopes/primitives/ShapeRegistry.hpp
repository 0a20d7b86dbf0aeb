#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pulsewave {

// The sample times handed to a shape function, relative to the envelope's start: time k is
// (first + k) * resolution - offset, the time of grid sample first + k. Described rather than
// listed, so that the caller writes them once, where the function needs them.
struct ShapeTimes {
    std::uint64_t first;
    std::uint64_t count;
    double offset;
    double resolution;
    double operator[](std::uint64_t k) const {
        return static_cast<double>(first + k) * resolution - offset;
    }
    // Every time, out[k] = (*this)[k] for k < count, in vectors.
    void write(double* out) const;
};

// Where a shape function's values go: doubles (for a complex shape two per time, real and
// imaginary part interleaved), or for a real shape floats, each value rounded once.
struct ShapeValues {
    double* doubles = nullptr;
    float* floats = nullptr;
};

// A user's shape function: writes the shape at the times t for the given parameters into `out`,
// t.count values for a real shape, t.count complex numbers for a complex one.
using ShapeCallback =
    std::function<void(const ShapeTimes& t, const std::vector<double>& params, ShapeValues out)>;

// One registration of a name. Every registration gets a new generation, which is part of
// the cache key of its shapes: shapes of an earlier function are never handed out for a
// later one, and envelopes made before a re-registration keep the function they were made with.
struct ShapeFunction {
    std::string name;
    std::uint64_t generation;
    bool isComplex;
    ShapeCallback value;
    ShapeCallback derivative;  // empty when none was given
};

// The process-wide table of registered shapes, the one piece of global state: locked, as
// registration and lookup may come from any thread.
class ShapeRegistry {
public:
    static ShapeRegistry& instance();

    std::shared_ptr<const ShapeFunction> add(const std::string& name, bool isComplex,
                                             ShapeCallback value, ShapeCallback derivative);
    // Throws std::invalid_argument naming `name` when it was never registered.
    std::shared_ptr<const ShapeFunction> find(const std::string& name) const;

private:
    ShapeRegistry() = default;

    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const ShapeFunction>> shapes;
    std::uint64_t nextGeneration = 1;
};

}  // namespace pulsewave
