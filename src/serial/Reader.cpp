#include "serial/Reader.hpp"

#include <algorithm>
#include <complex>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/Interrupt.hpp"
#include "common/NodePool.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "sampling/HugePages.hpp"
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
// Offsets into the bytes are held as Offset: 32 bits for the inputs they can address, so
// that a long graph's tables take half the memory.
template <class Offset>
class GraphReader {
public:
    explicit GraphReader(std::string_view in) : in(in) {}

    EnvPtr read() {
        readRecords();
        checkLinks();
        findTrains();
        walk();
        return nodeAt(0);
    }

private:
    const NodeType* typeOf(std::uint8_t tag) const {
        const NodeType& type = types[tag];
        return type.read ? &type : nullptr;
    }

    void readRecords() {
        std::size_t pos = 0;
        std::uint64_t count = 0;
        RecordReader(in, pos)(count, "the node count");
        if (count == 0) refuse("holds no nodes: its node count is 0.");
        const std::uint64_t room = (in.size() - pos) / kMinNodeBytes;
        if (count > room || count > std::numeric_limits<std::uint32_t>::max())
            refuse("claims " + std::to_string(count) + " nodes, more than its " +
                   std::to_string(in.size()) + " bytes can hold.");
        // A long graph's tables are fresh memory on every read: huge pages fault far less.
        reserveSamples(slots, count);
        reserveSamples(tags, count);
        reserveSamples(recordAt, count);
        reserveSamples(firstLink, count + 1);
        std::uint64_t claimed = 0;
        PollEvery poll;
        for (std::uint64_t i = 0; i < count; ++i) {
            poll(1);
            std::uint8_t tag = 0;
            RecordReader(in, pos)(tag, "a node's type tag");
            const NodeType* type = typeOf(tag);
            // The module's documented text for a tag no node type has, kept verbatim.
            if (!type) throw std::runtime_error("Unknown envelope type.");
            recordAt.push_back(static_cast<Offset>(pos));
            MadeNode made =
                type->skip ? type->skip(in, pos, claimed) : type->read(in, pos, claimed);
            firstLink.push_back(static_cast<Offset>(claimed));
            claimed += made.links;
            if (claimed > (in.size() - pos) / kLinkBytes)
                refuse("is truncated: its " + std::to_string(claimed) +
                       " links need more than the " + std::to_string(in.size() - pos) +
                       " bytes left after node " + std::to_string(i) + " (byte " +
                       std::to_string(pos) + ").");
            tags.push_back(tag);
            slots.push_back(kUnmade);
            if (made.node) setNode(static_cast<std::uint32_t>(i), std::move(made.node));
        }
        firstLink.push_back(static_cast<Offset>(claimed));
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
        const std::uint64_t count = slots.size();
        for (std::uint64_t i = 0; i < count; ++i) {
            for (std::uint64_t k = firstLink[i]; k < firstLink[i + 1]; ++k)
                if (linkAt(k) >= count)
                    refuse("links node " + std::to_string(i) + " to node " +
                           std::to_string(linkAt(k)) + " at " + linkPlace(k) + ", but only " +
                           std::to_string(count) + " nodes exist.");
            if (const RequiredLink* required = typeOf(tags[i])->requiredLink) {
                const std::uint64_t k = firstLink[i] + required->index;
                if (static_cast<EnvType>(tags[linkAt(k)]) != required->tag)
                    refuse("gives " + std::string(typeOf(tags[i])->name) + " node " +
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
        const std::uint64_t count = slots.size();
        enum : std::uint8_t { kNew, kOpen, kDone };
        std::vector<std::uint8_t> state(count, kNew);
        std::vector<std::uint16_t> depth(count, 0);
        struct Frame {
            std::uint32_t node;
            std::uint64_t next;
        };
        std::vector<Frame> path;
        for (std::uint64_t start = 0; start < count; ++start) {
            // A train's copies are reached from their sum only.
            if (state[start] != kNew || role[start] == kInTrain) continue;
            state[start] = kOpen;
            path.push_back({static_cast<std::uint32_t>(start), firstLink[start]});
            while (!path.empty()) {
                Frame& top = path.back();
                if (top.next < lastWalked(top.node)) {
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

    // The end of a node's links that the walk follows. A train's copies are chains of one
    // shape over one leaf, each held by the sum alone: the first stands for all of them, in
    // depth and in any cycle through the leaf.
    std::uint64_t lastWalked(std::uint32_t node) const {
        if (role[node] == kTrain) return firstLink[node] + 1;
        return firstLink[node + 1];
    }

    // Depth of a node whose children are all done, then its links.
    void finish(std::uint32_t node, std::vector<std::uint16_t>& depth) {
        std::uint16_t below = 0;
        for (std::uint64_t k = firstLink[node]; k < lastWalked(node); ++k)
            below = std::max(below, depth[linkAt(k)]);
        if (below >= AbstractEnvelope::kMaxDepth)
            refuse("nests more than " + std::to_string(AbstractEnvelope::kMaxDepth) +
                   " levels deep at node " + std::to_string(node) + ".");
        depth[node] = static_cast<std::uint16_t>(below + 1);
        if (role[node] == kInTrain) return;  // built with its sum, if at all
        if (role[node] == kTrain && packTrain(node)) return;
        if (role[node] == kTrain) buildCopies(node);
        build(node);
    }

    // Builds a node whose links are all built, and links it.
    void build(std::uint32_t node) {
        if (!nodeAt(node)) {
            std::size_t pos = recordAt[node];
            setNode(node, typeOf(tags[node])->read(in, pos, firstLink[node]).node);
        }
        scratch.clear();
        for (std::uint64_t k = firstLink[node]; k < firstLink[node + 1]; ++k)
            scratch.push_back(nodeAt(linkAt(k)));
        const EnvPtr& made = nodeAt(node);
        made->setLinks(scratch.data());
        made->updateDepth();
    }

    // A sum whose every child is a copy of one node (align's result, written out): an
    // EnvShift over that node, under an EnvProd of one kind for all or for none, each held by
    // nothing else. Reading it back packed gives the graph align built, at a few bytes a copy.
    void findTrains() {
        const std::uint64_t count = slots.size();
        role.assign(count, kPlain);
        std::vector<std::uint8_t> held(count, 0);  // parents, saturating at 2
        for (std::uint64_t k = 0; k < firstLink.back(); ++k)
            if (held[linkAt(k)] < 2) ++held[linkAt(k)];
        for (std::uint64_t i = 0; i < count; ++i)
            if (static_cast<EnvType>(tags[i]) == EnvType::EnvSum && isTrain(i, held)) {
                role[i] = kTrain;
                for (std::uint64_t k = firstLink[i]; k < firstLink[i + 1]; ++k)
                    for (std::uint32_t c = linkAt(k); role[c] != kTrain && isChain(c);
                         c = onlyLink(c))
                        role[c] = kInTrain;
            }
    }

    bool isChain(std::uint32_t node) const {
        const auto tag = static_cast<EnvType>(tags[node]);
        return tag == EnvType::EnvShift || tag == EnvType::EnvProd;
    }
    std::uint32_t onlyLink(std::uint32_t node) const { return linkAt(firstLink[node]); }
    // The kind byte of an EnvProd record: 0 real, anything else complex.
    bool complexProd(std::uint32_t node) const {
        return static_cast<std::uint8_t>(in[recordAt[node]]) != 0;
    }

    bool isTrain(std::uint64_t sum, const std::vector<std::uint8_t>& held) const {
        const std::uint64_t first = firstLink[sum];
        const std::uint64_t last = firstLink[sum + 1];
        if (first == last) return false;
        const std::uint32_t top = linkAt(first);
        const bool scaled = static_cast<EnvType>(tags[top]) == EnvType::EnvProd;
        const bool complex = scaled && complexProd(top);
        std::uint32_t leaf = 0;
        for (std::uint64_t k = first; k < last; ++k) {
            std::uint32_t c = linkAt(k);
            // Node 0 is the caller's; a node with another parent must stay a node.
            if (c == 0 || held[c] != 1) return false;
            if (scaled) {
                if (static_cast<EnvType>(tags[c]) != EnvType::EnvProd || complexProd(c) != complex)
                    return false;
                c = onlyLink(c);
                if (c == 0 || held[c] != 1) return false;
            }
            if (static_cast<EnvType>(tags[c]) != EnvType::EnvShift) return false;
            const std::uint32_t l = onlyLink(c);
            if (k == first) leaf = l;
            if (l != leaf) return false;
        }
        const auto tag = static_cast<EnvType>(tags[leaf]);
        return tag != EnvType::EnvSum && !isChain(leaf);
    }

    template <class Node>
    typename Node::Record recordOf(std::uint32_t node) const {
        typename Node::Record r{};
        std::size_t pos = recordAt[node];
        RecordReader reader(in, pos);
        r.fields(reader);
        return r;
    }

    bool packTrain(std::uint32_t sum) {
        const std::uint64_t first = firstLink[sum];
        const std::uint64_t n = firstLink[sum + 1] - first;
        const std::uint32_t top = linkAt(first);
        const bool scaled = static_cast<EnvType>(tags[top]) == EnvType::EnvProd;
        // Filled in order, not zeroed first: a long train's are fresh memory on every read.
        std::vector<double> dt;
        std::vector<float> real;
        std::vector<std::complex<float>> cplx;
        const bool complex = scaled && complexProd(top);
        reserveSamples(dt, n);
        if (scaled && complex) reserveSamples(cplx, n);
        if (scaled && !complex) reserveSamples(real, n);
        PollEvery poll;
        for (std::uint64_t i = 0; i < n; ++i) {
            poll(1);
            std::uint32_t c = linkAt(first + i);
            if (scaled) {
                const EnvProdRecord p = recordOf<EnvProd<float>>(c);
                if (complex)
                    cplx.emplace_back(p.re, p.im);
                else
                    real.push_back(p.re);
                c = onlyLink(c);
            }
            dt.push_back(recordOf<EnvShift>(c).dt);
        }
        const EnvPtr& leaf = nodeAt(onlyLink(scaled ? onlyLink(top) : top));
        std::shared_ptr<const PackedCopies> copies;
        if (!scaled)
            copies = PackedCopies::pack(leaf, dt);
        else if (complex)
            copies = PackedCopies::pack(leaf, dt, cplx);
        else
            copies = PackedCopies::pack(leaf, dt, real);
        if (!copies) return false;
        setNode(sum, makeNode<EnvSum>(std::move(copies)));
        return true;
    }

    // The copies of a train that could not stay packed, as nodes of their own.
    void buildCopies(std::uint32_t sum) {
        for (std::uint64_t k = firstLink[sum]; k < firstLink[sum + 1]; ++k) {
            const std::uint32_t top = linkAt(k);
            if (static_cast<EnvType>(tags[top]) == EnvType::EnvProd) build(onlyLink(top));
            build(top);
        }
    }

    enum Role : std::uint8_t { kPlain, kTrain, kInTrain };

    std::string_view in;
    const NodeType* const types = nodeTypeTable();
    // The nodes made so far, and where each node's is: most nodes of a long graph are copies
    // in a packed train, never made, so the table holds an index per node, not a node.
    static constexpr std::uint32_t kUnmade = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> slots;
    std::vector<EnvPtr> made;
    const EnvPtr& nodeAt(std::uint32_t node) const {
        static const EnvPtr unmade;
        return slots[node] == kUnmade ? unmade : made[slots[node]];
    }
    // Each node is made once.
    void setNode(std::uint32_t node, EnvPtr env) {
        slots[node] = static_cast<std::uint32_t>(made.size());
        made.push_back(std::move(env));
    }
    // Where each node's record starts (past its tag), and its part in a train.
    std::vector<Offset> recordAt;
    std::vector<std::uint8_t> role;
    // The links of the node being linked.
    std::vector<EnvPtr> scratch;
    std::vector<std::uint8_t> tags;
    // Node i's links are entries firstLink[i] .. firstLink[i + 1] - 1 of the link section.
    std::vector<Offset> firstLink;
    std::size_t linkStart = 0;
};

}  // namespace

EnvPtr deserialize(std::string_view in) {
    // Links and records lie within the bytes, so 32-bit offsets reach them all.
    if (in.size() <= std::numeric_limits<std::uint32_t>::max())
        return GraphReader<std::uint32_t>(in).read();
    return GraphReader<std::uint64_t>(in).read();
}

}  // namespace pulsewave
