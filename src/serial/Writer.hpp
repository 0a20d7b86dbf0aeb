#pragma once

#include <string>

#include "envelopes/base/AbstractEnvelope.hpp"
#include "envelopes/base/ByteSink.hpp"

namespace pulsewave {

// Byte string of the graph rooted at `root`: node count, the records in pre-order,
// then every node's child links. Shared nodes are written once.
std::string serialize(const AbstractEnvelope& root);
// The same bytes in the block they were written to, for a caller that copies them anyway.
ByteBlock serializeToBlock(const AbstractEnvelope& root);

}  // namespace pulsewave
