#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// A node built from its record, with the number of links it takes from the link section.
struct MadeNode {
    EnvPtr node;
    std::uint64_t links;
};

// What the reader knows of one record tag, derived from the node type's definition.
struct NodeType {
    const char* name;
    // Reads the record's fields at `pos` (just past the tag), advances `pos` over them and
    // builds the unlinked node. `claimedLinks` is what the earlier records already need: a
    // record whose link count cannot fit beside them is refused before anything is allocated.
    MadeNode (*read)(std::string_view in, std::size_t& pos, std::uint64_t claimedLinks);
    // For the single-link and sum nodes a train is made of, whose nodes cannot fail to build
    // once their record reads: the same, without building the node (null), so that the reader
    // can build it later or keep a train packed. Null for every other type.
    MadeNode (*skip)(std::string_view in, std::size_t& pos, std::uint64_t claimedLinks);
    // A link that must name a node of one type, or null.
    const RequiredLink* requiredLink;
};

// The record types of all 256 tags, indexed by tag: an entry whose `read` is null is a tag no
// node type has.
const NodeType* nodeTypeTable();

}  // namespace pulsewave
