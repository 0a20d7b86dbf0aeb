/*
 * Turns a stored u32 link into a shared pointer to the node already held in the caller's table.
 */
#include "serial/RecordIO.hpp"

#include "envelopes/AbstractEnvelope.hpp"

namespace pulsewave {

std::shared_ptr<AbstractEnvelope> readLink(
    const std::string& in, std::size_t& pos,
    const std::vector<std::shared_ptr<AbstractEnvelope>>& table) {
    const std::size_t at = pos;
    const std::uint32_t index = readU32(in, pos, "a link");
    // With 3 nodes in the table, index 3 is refused; an empty slot is refused too, so a null
    // pointer is never returned.
    if (index >= table.size() || !table[index])
        throw std::runtime_error("Serialized envelope has a link at byte " + std::to_string(at) +
                                 " to node " + std::to_string(index) + ", but only " +
                                 std::to_string(table.size()) + " nodes exist.");
    return table[index];
}

}  // namespace pulsewave
