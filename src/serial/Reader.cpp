#include "serial/Reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/Interrupt.hpp"
#include "serial/NodeTypes.hpp"

namespace pulsewave {

namespace {

// The smallest footprint of a node, record and own links together: an EnvMix (a tag and
// two links) or an empty EnvSum (a tag and a count). Bounds the count by division.
constexpr std::uint64_t kMinNodeBytes = 9;
constexpr std::uint64_t kLinkBytes = sizeof(std::uint32_t);

[[noreturn]] void refuse(const std::string& what) {
    throw std::runtime_error("Serialized envelope " + what);
}

// The nodes of the record pass, unlinked, with the raw link graph they describe.
class GraphReader {
public:
    explicit GraphReader(const std::string& in) : in(in) {}

    EnvPtr read() {
        readRecords();
        checkLinks();
        walk();
        return table.front();
    }

private:
    void readRecords() {
        std::size_t pos = 0;
        std::uint64_t count = 0;
        RecordReader(in, pos)(count, "the node count");
        if (count == 0) refuse("holds no nodes: its node count is 0.");
        const std::uint64_t room = (in.size() - pos) / kMinNodeBytes;
        if (count > room || count > std::numeric_limits<std::uint32_t>::max())
            refuse("claims " + std::to_string(count) + " nodes, more than its " +
                   std::to_string(in.size()) + " bytes can hold.");
        table.reserve(count);
        tags.reserve(count);
        firstLink.reserve(count + 1);
        std::uint64_t claimed = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            pollInterrupt();
            std::uint8_t tag = 0;
            RecordReader(in, pos)(tag, "a node's type tag");
            const NodeType* type = nodeTypeOf(tag);
            // The module's documented text for a tag no node type has, kept verbatim.
            if (!type) throw std::runtime_error("Unknown envelope type.");
            MadeNode made = type->read(in, pos, claimed);
            firstLink.push_back(claimed);
            claimed += made.links;
            if (claimed > (in.size() - pos) / kLinkBytes)
                refuse("is truncated: its " + std::to_string(claimed) +
                       " links need more than the " + std::to_string(in.size() - pos) +
                       " bytes left after node " + std::to_string(i) + " (byte " +
                       std::to_string(pos) + ").");
            tags.push_back(tag);
            table.push_back(std::move(made.node));
        }
        firstLink.push_back(claimed);
        linkStart = pos;
    }

    std::uint32_t linkAt(std::uint64_t k) const {
        std::uint32_t v;
        std::memcpy(&v, in.data() + linkStart + k * kLinkBytes, sizeof v);
        return v;
    }

    std::string linkPlace(std::uint64_t k) const {
        return "byte " + std::to_string(linkStart + k * kLinkBytes);
    }

    void checkLinks() const {
        const std::uint64_t count = table.size();
        for (std::uint64_t i = 0; i < count; ++i) {
            for (std::uint64_t k = firstLink[i]; k < firstLink[i + 1]; ++k)
                if (linkAt(k) >= count)
                    refuse("links node " + std::to_string(i) + " to node " +
                           std::to_string(linkAt(k)) + " at " + linkPlace(k) + ", but only " +
                           std::to_string(count) + " nodes exist.");
            if (const RequiredLink* required = nodeTypeOf(tags[i])->requiredLink) {
                const std::uint64_t k = firstLink[i] + required->index;
                if (static_cast<EnvType>(tags[linkAt(k)]) != required->tag)
                    refuse("gives " + std::string(nodeTypeOf(tags[i])->name) + " node " +
                           std::to_string(i) + " the " + required->role + " node " +
                           std::to_string(linkAt(k)) + " at " + linkPlace(k) + ", which is not a " +
                           required->typeName + ".");
            }
        }
    }

    // Depth-first over every node, iterative: finds cycles, measures depth, and links each
    // node once its children are done (children first, so no link ever closes a cycle and
    // updateDepth sees final depths). The open path never exceeds kMaxDepth nodes, so the
    // walk's own stack is small too.
    void walk() {
        const std::uint64_t count = table.size();
        enum : std::uint8_t { kNew, kOpen, kDone };
        std::vector<std::uint8_t> state(count, kNew);
        std::vector<std::uint16_t> depth(count, 0);
        struct Frame {
            std::uint32_t node;
            std::uint64_t next;
        };
        std::vector<Frame> path;
        for (std::uint64_t start = 0; start < count; ++start) {
            if (state[start] != kNew) continue;
            state[start] = kOpen;
            path.push_back({static_cast<std::uint32_t>(start), firstLink[start]});
            while (!path.empty()) {
                Frame& top = path.back();
                if (top.next < firstLink[top.node + 1]) {
                    const std::uint64_t k = top.next++;
                    const std::uint32_t child = linkAt(k);
                    if (state[child] == kOpen)
                        refuse("links form a cycle: node " + std::to_string(top.node) +
                               " links back to node " + std::to_string(child) + " at " +
                               linkPlace(k) + ".");
                    if (state[child] == kNew) {
                        if (path.size() >= AbstractEnvelope::kMaxDepth)
                            refuse("nests more than " +
                                   std::to_string(AbstractEnvelope::kMaxDepth) +
                                   " levels deep below node " + std::to_string(path.front().node) +
                                   ".");
                        state[child] = kOpen;
                        path.push_back({child, firstLink[child]});
                    }
                    continue;
                }
                finish(top.node, depth);
                state[top.node] = kDone;
                path.pop_back();
            }
        }
    }

    // Depth of a node whose children are all done, then its links.
    void finish(std::uint32_t node, std::vector<std::uint16_t>& depth) {
        std::uint16_t below = 0;
        for (std::uint64_t k = firstLink[node]; k < firstLink[node + 1]; ++k)
            below = std::max(below, depth[linkAt(k)]);
        if (below >= AbstractEnvelope::kMaxDepth)
            refuse("nests more than " + std::to_string(AbstractEnvelope::kMaxDepth) +
                   " levels deep at node " + std::to_string(node) + ".");
        depth[node] = static_cast<std::uint16_t>(below + 1);
        scratch.clear();
        for (std::uint64_t k = firstLink[node]; k < firstLink[node + 1]; ++k)
            scratch.push_back(table[linkAt(k)]);
        table[node]->setLinks(scratch.data());
        table[node]->updateDepth();
    }

    const std::string& in;
    std::vector<EnvPtr> table;
    // The links of the node being linked.
    std::vector<EnvPtr> scratch;
    std::vector<std::uint8_t> tags;
    // Node i's links are entries firstLink[i] .. firstLink[i + 1] - 1 of the link section.
    std::vector<std::uint64_t> firstLink;
    std::size_t linkStart = 0;
};

}  // namespace

EnvPtr deserialize(const std::string& in) { return GraphReader(in).read(); }

}  // namespace pulsewave
