#pragma once

#include <memory>
#include <vector>

#include "common/Interrupt.hpp"
#include "common/PointerMap.hpp"
#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Folds a graph bottom-up: visit(node, values of its links in order) once its links are
// done (a sum's children, a shift's or product's child, an EnvMix's child then carrier).
// Paths multiply only at nodes with several links, so those are visited once and their
// value reused: a graph whose sharing stands for astronomically many paths costs about one
// visit per node. The walk keeps its own stack, so depth never reaches the call stack.
template <class Value, class Visit>
Value foldGraph(const AbstractEnvelope& root, Visit visit);

// A node with packed links: each link's chain is visited over the leaf's value, in order.
template <class Value, class Visit>
Value foldPacked(const AbstractEnvelope& node, const PackedLinks& packed, Visit& visit) {
    const Value leaf = foldGraph<Value>(*packed.leaf(), visit);
    const std::unique_ptr<PackedLinks::View> view = packed.view();
    std::vector<Value> links;
    links.reserve(packed.size());
    std::vector<Value> one(1);
    PollEvery poll;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        poll(1);
        const auto& chain = view->chain(i);
        one[0] = leaf;
        for (std::size_t j = chain.size(); j-- > 0;) one[0] = visit(*chain[j], one);
        links.push_back(std::move(one[0]));
    }
    return visit(node, links);
}

template <class Value, class Visit>
Value foldGraph(const AbstractEnvelope& root, Visit visit) {
    struct Frame {
        const AbstractEnvelope* node = nullptr;
        std::size_t links = 0;
        std::size_t next = 0;
        std::vector<Value> values;
    };
    PointerMap<Value> memo;
    // Frames are reused as the path shrinks and grows, keeping their vectors' room.
    std::vector<Frame> frames;
    std::size_t depth = 0;
    const std::vector<Value> none;
    Value result{};
    const auto deliver = [&](Value v) {
        if (depth == 0)
            result = std::move(v);
        else
            frames[depth - 1].values.push_back(std::move(v));
    };
    // Done at once when known or without links, else opened on the path.
    const auto enter = [&](const AbstractEnvelope& node) {
        const std::size_t links = node.linkCount();
        if (links == 0) return deliver(visit(node, none));
        if (links > 1) {
            if (const Value* known = memo.find(&node)) return deliver(*known);
        }
        if (const PackedLinks* packed = node.packedLinks()) {
            Value v = foldPacked<Value>(node, *packed, visit);
            memo.insert(&node, v);
            return deliver(std::move(v));
        }
        if (frames.size() == depth) frames.emplace_back();
        Frame& f = frames[depth++];
        f.node = &node;
        f.links = links;
        f.next = 0;
        f.values.clear();
    };
    enter(root);
    PollEvery poll;
    while (depth > 0) {
        poll(1);
        Frame& top = frames[depth - 1];
        if (top.next < top.links) {
            enter(*top.node->link(top.next++));
            continue;
        }
        Value v = visit(*top.node, top.values);
        const AbstractEnvelope& node = *top.node;
        const bool fansOut = top.links > 1;
        --depth;
        if (fansOut) memo.insert(&node, v);
        deliver(std::move(v));
    }
    return result;
}

}  // namespace pulsewave
