#include "transform/Rebuild.hpp"

#include <complex>
#include <iterator>
#include <stdexcept>
#include <typeinfo>

#include "common/Interrupt.hpp"
#include "common/NodePool.hpp"
#include "common/PointerMap.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvSum.hpp"

namespace pulsewave {

namespace {

// The children a rebuilt node is made from: a sum's list, or a product's one child.
struct Children {
    const EnvPtr* first;
    std::size_t count;
};

Children childrenOf(const AbstractEnvelope& node) {
    if (node.envType == EnvType::EnvSum) {
        const auto& sum = static_cast<const EnvSum&>(node);
        return {sum.children.data(), sum.children.size()};
    }
    if (isRealProduct(node)) return {&static_cast<const EnvProd<float>&>(node).child, 1};
    return {&static_cast<const EnvProd<std::complex<float>>&>(node).child, 1};
}

// The node that takes `node`'s place over the rebuilt children, of its own kind; the
// children are moved in.
EnvPtr remake(const AbstractEnvelope& node, Rebuild::Built& kids) {
    if (node.envType == EnvType::EnvSum) {
        auto sum = makeNode<EnvSum>();
        sum->children.reserve(kids.size());
        for (auto& k : kids) sum->appendChild(std::move(k));
        return sum;
    }
    if (kids.size() != 1)
        throw std::runtime_error("A scalar product can only be rebuilt over one node.");
    if (isRealProduct(node)) {
        const auto& real = static_cast<const EnvProd<float>&>(node);
        return makeNode<EnvProd<float>>(std::move(kids.front()), real.factor);
    }
    const auto& cplx = static_cast<const EnvProd<std::complex<float>>&>(node);
    return makeNode<EnvProd<std::complex<float>>>(std::move(kids.front()), cplx.factor);
}

// A node held by one owner cannot be reached twice, so only shared nodes are remembered.
bool shared(const EnvPtr& node) { return node.use_count() > 1; }

}  // namespace

Rebuild::Rebuild(Mode mode, Leaf leaf) : mode(mode), leaf(std::move(leaf)) {}

bool Rebuild::inner(const AbstractEnvelope& node) const {
    return node.envType == EnvType::EnvSum ||
           (mode.throughProducts && node.envType == EnvType::EnvProd);
}

Rebuild::Built Rebuild::operator()(const EnvPtr& root) const {
    // What each shared node became: a range of `made`.
    struct Range {
        std::size_t first;
        std::size_t count;
    };
    PointerMap<Range> memo;
    Built made;
    const auto remember = [&](const AbstractEnvelope* node, const EnvPtr* first, std::size_t n) {
        memo.insert(node, {made.size(), n});
        made.insert(made.end(), first, first + n);
    };
    struct Frame {
        const EnvPtr* node = nullptr;
        Children children{nullptr, 0};
        std::size_t next = 0;
        Built kids;
    };
    // Frames are reused as the path shrinks and grows, keeping their vectors' room.
    std::vector<Frame> frames;
    std::size_t depth = 0;
    Built result;
    // Where a finished node's result goes: its parent's new children, or the final result.
    const auto target = [&]() -> Built& { return depth == 0 ? result : frames[depth - 1].kids; };
    // Starts on a node: done at once when known or a leaf, else opened on the path.
    const auto visit = [&](const EnvPtr& node) {
        const bool isShared = shared(node);
        Built& into = target();
        if (isShared) {
            if (const Range* known = memo.find(node.get())) {
                const auto first = made.begin() + static_cast<std::ptrdiff_t>(known->first);
                into.insert(into.end(), first, first + static_cast<std::ptrdiff_t>(known->count));
                return;
            }
        }
        if (!inner(*node)) {
            const std::size_t before = into.size();
            leaf(node, into);
            if (isShared) remember(node.get(), into.data() + before, into.size() - before);
            return;
        }
        if (frames.size() == depth) frames.emplace_back();
        Frame& f = frames[depth++];
        f.node = &node;
        f.children = childrenOf(*node);
        f.next = 0;
        f.kids.clear();
        // Room for one new node per child at once: growing a large vector step by step
        // makes the allocator consolidate its free lists at every step.
        f.kids.reserve(f.children.count);
    };
    visit(root);
    while (depth > 0) {
        pollInterrupt();
        Frame& top = frames[depth - 1];
        if (top.next < top.children.count) {
            visit(top.children.first[top.next++]);
            continue;
        }
        const EnvPtr& node = *top.node;
        if (mode.spliceSums && node->envType == EnvType::EnvSum && !shared(node) && depth > 1) {
            Built& parent = frames[depth - 2].kids;
            parent.insert(parent.end(), std::make_move_iterator(top.kids.begin()),
                          std::make_move_iterator(top.kids.end()));
            --depth;
            continue;
        }
        EnvPtr rebuilt = remake(*node, top.kids);
        --depth;
        if (shared(node)) remember(node.get(), &rebuilt, 1);
        target().push_back(std::move(rebuilt));
    }
    return result;
}

EnvPtr Rebuild::single(const EnvPtr& root) const {
    Built built = (*this)(root);
    if (built.size() != 1) throw std::runtime_error("Rebuilding a node gave more than one node.");
    return std::move(built.front());
}

}  // namespace pulsewave
