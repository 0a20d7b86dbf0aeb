#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "envelopes/AbstractEnvelope.hpp"

namespace pulsewave {

// A node built from its record, with the number of links it takes from the link section.
struct MadeNode {
    EnvPtr node;
    std::uint64_t links;
};

// Builds the node of record type `tag` from the fields at `pos` (just past the tag byte) and
// advances `pos` over them. `claimedLinks` is the number of links the earlier records
// already need; an EnvSum whose child count cannot fit beside them is refused before its
// slots are allocated. Throws std::runtime_error "Unknown envelope type." for a bad tag.
MadeNode makeNode(std::uint8_t tag, const std::string& in, std::size_t& pos,
                  std::uint64_t claimedLinks);

}  // namespace pulsewave
