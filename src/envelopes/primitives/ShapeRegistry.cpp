/*
 * Keeps the functions by name under one mutex, which guards both the map and the generation
 * counter; add replaces an entry and find hands out shared ownership of it.
 */
#include "envelopes/primitives/ShapeRegistry.hpp"

#include <stdexcept>

namespace pulsewave {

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
