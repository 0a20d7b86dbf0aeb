#include "serial/Writer.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "common/Interrupt.hpp"

namespace pulsewave {

namespace {

// Links are u32 node indices, so a graph may hold at most 2^32 - 1 nodes.
constexpr std::uint64_t kMaxNodes = std::numeric_limits<std::uint32_t>::max();

// Pre-order walk with an explicit stack, so depth never touches the call stack.
class GraphWriter {
public:
    std::string write(const AbstractEnvelope& root) {
        out.assign(sizeof(std::uint64_t), '\0');
        enter(root);
        while (!pending.empty()) {
            pollInterrupt();
            Range& top = pending.back();
            if (top.next == top.end) {
                pending.pop_back();
                continue;
            }
            const std::size_t link = top.next++;
            const std::uint32_t child = indexOf(links[link]);  // may grow linkIndex
            linkIndex[link] = child;
        }
        std::memcpy(&out[0], &count, sizeof count);
        const std::size_t at = out.size();
        out.resize(at + linkIndex.size() * sizeof(std::uint32_t));
        if (!linkIndex.empty()) std::memcpy(&out[at], linkIndex.data(), out.size() - at);
        return std::move(out);
    }

private:
    struct Range {
        std::size_t next;
        std::size_t end;
    };

    // Index of a child, entering it on its first visit. A node held by a single owner
    // (its parent's one link) cannot be reached again, so it skips the identity map:
    // in a typical aligned graph that is every node but the shared pulse.
    std::uint32_t indexOf(const AbstractEnvelope* child) {
        if (!child) throw std::runtime_error("Cannot serialize an envelope with a missing child.");
        if (child->weak_from_this().use_count() == 1) return enter(*child);
        const auto found = shared.find(child);
        if (found != shared.end()) return found->second;
        const std::uint32_t i = enter(*child);
        shared.emplace(child, i);
        return i;
    }

    std::uint32_t enter(const AbstractEnvelope& node) {
        if (count >= kMaxNodes)
            // Links are u32 indices. The documented text of this failure, kept verbatim.
            throw std::runtime_error("Serialization might fail. Check the defined type of SVIT.");
        const auto i = static_cast<std::uint32_t>(count++);
        node.writeRecord(out);
        const std::size_t begin = links.size();
        const std::size_t n = node.linkCount();
        for (std::size_t k = 0; k < n; ++k) links.push_back(node.link(k));
        linkIndex.resize(links.size());
        if (begin != links.size()) pending.push_back({begin, links.size()});
        return i;
    }

    std::string out;
    std::uint64_t count = 0;
    std::unordered_map<const AbstractEnvelope*, std::uint32_t> shared;
    // Every node's children in index order (the link section), and their indices.
    std::vector<const AbstractEnvelope*> links;
    std::vector<std::uint32_t> linkIndex;
    std::vector<Range> pending;
};

}  // namespace

std::string serialize(const AbstractEnvelope& root) { return GraphWriter().write(root); }

}  // namespace pulsewave
