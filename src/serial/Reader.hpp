#pragma once

#include <cstdint>
#include <string>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Sampling, repr and mix walk every path of a graph, so a few shared nodes can stand for
// an astronomically large tree (60 sums each holding the next twice: 2^60 paths). The
// reader refuses a root whose fully expanded tree has more nodes than this.
inline constexpr std::uint64_t kMaxExpandedNodes = 100'000'000;

// Rebuilds the graph written by serialize(), sharing included, and returns its root.
// Every malformed string is refused with std::runtime_error, before any node is linked:
// a zero or oversized count, truncated records or links, an unknown tag, a link index out
// of range, an EnvMix carrier that is not a MixExp, a cycle, a graph deeper than
// AbstractEnvelope::kMaxDepth or a root expanding to more than kMaxExpandedNodes.
// Bytes after the link section are ignored.
EnvPtr deserialize(const std::string& in);

}  // namespace pulsewave
