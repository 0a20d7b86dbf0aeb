#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/NodeMakers.hpp"

namespace pulsewave {

// Makers of the node types from tag 12 on (Sampled, Shape, the windows, Drag); throws
// std::runtime_error "Unknown envelope type." for a tag no maker knows.
MadeNode makeShapeNode(std::uint8_t tag, const std::string& in, std::size_t& pos);

}  // namespace pulsewave
