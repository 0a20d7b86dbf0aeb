#include "transform/Rebuild.hpp"

#include <complex>
#include <stdexcept>
#include <unordered_map>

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
    if (const auto* real = dynamic_cast<const EnvProd<float>*>(&node)) return {&real->child, 1};
    return {&static_cast<const EnvProd<std::complex<float>>&>(node).child, 1};
}

// The node that takes `node`'s place over the rebuilt children, of its own kind.
EnvPtr remake(const AbstractEnvelope& node, const Rebuild::Built& kids) {
    if (node.envType == EnvType::EnvSum) {
        auto sum = std::make_shared<EnvSum>();
        sum->children.reserve(kids.size());
        for (const auto& k : kids) sum->appendChild(k);
        return sum;
    }
    if (kids.size() != 1)
        throw std::runtime_error("A scalar product can only be rebuilt over one node.");
    if (const auto* real = dynamic_cast<const EnvProd<float>*>(&node))
        return std::make_shared<EnvProd<float>>(kids.front(), real->factor);
    const auto& cplx = static_cast<const EnvProd<std::complex<float>>&>(node);
    return std::make_shared<EnvProd<std::complex<float>>>(kids.front(), cplx.factor);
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
    std::unordered_map<const AbstractEnvelope*, Built> memo;
    struct Frame {
        const EnvPtr* node;
        Children children;
        std::size_t next;
        Built kids;
    };
    std::vector<Frame> path;
    Built result;
    // Hands a finished node's result to its parent, or keeps it as the final result.
    const auto deliver = [&](const Built& built) {
        Built& into = path.empty() ? result : path.back().kids;
        into.insert(into.end(), built.begin(), built.end());
    };
    // Starts on a node: done at once when known or a leaf, else opened on the path.
    const auto visit = [&](const EnvPtr& node) {
        if (shared(node)) {
            const auto found = memo.find(node.get());
            if (found != memo.end()) return deliver(found->second);
        }
        if (!inner(*node)) {
            Built built = leaf(node);
            deliver(built);
            if (shared(node)) memo.emplace(node.get(), std::move(built));
            return;
        }
        path.push_back({&node, childrenOf(*node), 0, {}});
    };
    visit(root);
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next < top.children.count) {
            visit(top.children.first[top.next++]);
            continue;
        }
        const EnvPtr& node = *top.node;
        if (mode.spliceSums && node->envType == EnvType::EnvSum && !shared(node) &&
            path.size() > 1) {
            const Built kids = std::move(top.kids);
            path.pop_back();
            deliver(kids);
            continue;
        }
        Built built{remake(*node, top.kids)};
        path.pop_back();
        deliver(built);
        if (shared(node)) memo.emplace(node.get(), std::move(built));
    }
    return result;
}

EnvPtr Rebuild::single(const EnvPtr& root) const {
    Built built = (*this)(root);
    if (built.size() != 1) throw std::runtime_error("Rebuilding a node gave more than one node.");
    return std::move(built.front());
}

}  // namespace pulsewave
