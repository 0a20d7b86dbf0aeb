#include "serial/Writer.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "common/Interrupt.hpp"
#include "sampling/HugePages.hpp"

namespace pulsewave {

namespace {

// Links are u32 node indices, so a graph may hold at most 2^32 - 1 nodes.
constexpr std::uint64_t kMaxNodes = std::numeric_limits<std::uint32_t>::max();

// Pre-order walk with an explicit stack, so depth never touches the call stack.
class GraphWriter {
public:
    ByteBlock write(const AbstractEnvelope& root) {
        const std::uint64_t unknown = 0;  // the count, filled in at the end
        out.put(&unknown, sizeof unknown);
        enter(root);
        PollEvery poll;
        while (!pending.empty()) {
            poll(1);
            Range& top = pending.back();
            if (top.next == top.end) {
                pending.pop_back();
                continue;
            }
            if (top.view) {
                const std::size_t slot = top.next++;
                // May push a range for the leaf: `top` is not used after this.
                linkIndex[slot] = enterChain(*top.view, *top.packed, slot - top.first);
                continue;
            }
            const std::size_t link = top.next++;
            const AbstractEnvelope* next = top.node->link(link - top.first);
            const std::uint32_t child = indexOf(next);  // may grow linkIndex and pending
            linkIndex[link] = child;
        }
        out.overwrite(0, &count, sizeof count);
        out.put(linkIndex.data(), linkIndex.size() * sizeof(std::uint32_t));
        return out.take();
    }

private:
    // Slots next .. end - 1 of the link section still to fill, slot `first` holding the
    // node's link 0; a packed node's come from a view.
    struct Range {
        std::size_t next;
        std::size_t end;
        std::unique_ptr<PackedLinks::View> view;
        const PackedLinks* packed;
        std::size_t first;
        const AbstractEnvelope* node;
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

    std::uint32_t record(const AbstractEnvelope& node) {
        if (count >= kMaxNodes)
            // Links are u32 indices. The documented text of this failure, kept verbatim.
            throw std::runtime_error("Serialization might fail. Check the defined type of SVIT.");
        node.writeRecord(out);
        return static_cast<std::uint32_t>(count++);
    }

    std::uint32_t enter(const AbstractEnvelope& node) {
        const std::uint32_t i = record(node);
        const std::size_t begin = linkIndex.size();
        const std::size_t n = node.linkCount();
        // Packed copies not yet built as nodes are written from a view: no other graph can
        // hold their nodes, so each is new here, as a node of its own would be.
        const PackedLinks* packed = node.packedLinks();
        if (packed && !packed->built()) {
            auto view = packed->view();
            if (n > 0) reserveCopies(*view, n);
            linkIndex.resize(begin + n);
            pending.push_back({begin, begin + n, std::move(view), packed, begin, &node});
            return i;
        }
        linkIndex.resize(begin + n);
        if (n != 0) pending.push_back({begin, begin + n, nullptr, nullptr, begin, &node});
        return i;
    }

    // Room for n copies like copy 0, so that a long train's sections grow once, not by
    // doubling through fresh memory.
    void reserveCopies(PackedLinks::View& view, std::size_t n) {
        ByteSink probe;
        const auto& chain = view.chain(0);
        for (const AbstractEnvelope* node : chain) node->writeRecord(probe);
        const std::size_t copyLinks = n * (chain.size() + 1);
        reserveSamples(linkIndex, linkIndex.size() + copyLinks);
        out.reserve(out.size() + n * probe.size() +
                    (linkIndex.size() + copyLinks) * sizeof(std::uint32_t));
    }

    // Copy k's chain of single-link nodes, each followed by its one link, then the leaf.
    std::uint32_t enterChain(PackedLinks::View& view, const PackedLinks& packed, std::size_t k) {
        const auto& chain = view.chain(k);
        std::uint32_t top = 0;
        std::size_t slot = 0;
        for (std::size_t j = 0; j < chain.size(); ++j) {
            const std::uint32_t i = record(*chain[j]);
            if (j == 0)
                top = i;
            else
                linkIndex[slot] = i;
            slot = linkIndex.size();
            linkIndex.push_back(0);
        }
        // Every copy links the one leaf: its index is looked up once per packed node.
        if (&packed != lastPacked) {
            lastLeaf = indexOf(packed.leaf().get());
            lastPacked = &packed;
        }
        linkIndex[slot] = lastLeaf;
        return top;
    }

    ByteSink out;
    std::uint64_t count = 0;
    std::unordered_map<const AbstractEnvelope*, std::uint32_t> shared;
    // Every node's children's indices, in index order: the link section.
    std::vector<std::uint32_t> linkIndex;
    std::vector<Range> pending;
    const PackedLinks* lastPacked = nullptr;
    std::uint32_t lastLeaf = 0;
};

}  // namespace

ByteBlock serializeToBlock(const AbstractEnvelope& root) { return GraphWriter().write(root); }

std::string serialize(const AbstractEnvelope& root) {
    return std::string(serializeToBlock(root).view());
}

}  // namespace pulsewave
