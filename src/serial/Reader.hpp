#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Rebuilds the graph written by serialize(), sharing included, and returns its root.
// Every malformed string is refused with std::runtime_error, before any node is linked:
// a zero or oversized count, truncated records or links, an unknown tag, a link index out
// of range, an EnvMix carrier that is not a MixExp, a cycle, a graph deeper than
// AbstractEnvelope::kMaxDepth. Whatever serialize() writes is read back, however many paths
// its sharing stands for; the cost of sampling it is bounded where it is paid (the decoder's
// work budget). Bytes after the link section are ignored.
EnvPtr deserialize(std::string_view in);

}  // namespace pulsewave
