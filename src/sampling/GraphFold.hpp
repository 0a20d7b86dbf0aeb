#pragma once

#include <complex>
#include <unordered_map>
#include <vector>

#include "envelopes/AbstractEnvelope.hpp"
#include "envelopes/EnvMix.hpp"
#include "envelopes/EnvProd.hpp"
#include "envelopes/EnvShift.hpp"
#include "envelopes/EnvSum.hpp"

namespace pulsewave {

// Calls f(child) for each child link of `node`, in link order: a sum's children, a shift's
// or product's child, an EnvMix's child and then its carrier; nothing for the others.
template <class F>
void forEachChild(const AbstractEnvelope& node, F&& f) {
    switch (node.envType) {
        case EnvType::EnvSum:
            for (const auto& c : static_cast<const EnvSum&>(node).children) f(*c);
            break;
        case EnvType::EnvShift:
            f(*static_cast<const EnvShift&>(node).child);
            break;
        case EnvType::EnvProd:
            if (const auto* real = dynamic_cast<const EnvProd<float>*>(&node))
                f(*real->child);
            else
                f(*static_cast<const EnvProd<std::complex<float>>&>(node).child);
            break;
        case EnvType::EnvMix:
            f(*static_cast<const EnvMix&>(node).child);
            f(*static_cast<const EnvMix&>(node).carrier);
            break;
        default:
            break;
    }
}

// Folds a graph bottom-up: visit(node, values of its children in link order) once its
// children are done. A node held by several parents is visited once and its value reused,
// so a graph whose sharing stands for astronomically many paths costs one visit per
// distinct node; the walk keeps its own stack, so depth never reaches the call stack.
template <class Value, class Visit>
Value foldGraph(const AbstractEnvelope& root, Visit visit) {
    struct Frame {
        const AbstractEnvelope* node = nullptr;
        std::vector<const AbstractEnvelope*> kids;
        std::size_t next = 0;
        std::vector<Value> values;
    };
    std::unordered_map<const AbstractEnvelope*, Value> memo;
    // Frames are reused as the path shrinks and grows, keeping their vectors' room.
    std::vector<Frame> frames;
    std::size_t depth = 0;
    const std::vector<Value> none;
    const auto shared = [](const AbstractEnvelope& n) {
        return n.weak_from_this().use_count() > 1;
    };
    Value result{};
    const auto deliver = [&](Value v) {
        if (depth == 0)
            result = std::move(v);
        else
            frames[depth - 1].values.push_back(std::move(v));
    };
    // Done at once when known or without children, else opened on the path.
    const auto enter = [&](const AbstractEnvelope& node) {
        const bool isShared = shared(node);
        if (isShared) {
            const auto found = memo.find(&node);
            if (found != memo.end()) return deliver(found->second);
        }
        if (node.envType < EnvType::EnvMix) return deliver(visit(node, none));
        if (frames.size() == depth) frames.emplace_back();
        Frame& f = frames[depth++];
        f.node = &node;
        f.kids.clear();
        f.values.clear();
        f.next = 0;
        forEachChild(node, [&f](const AbstractEnvelope& c) { f.kids.push_back(&c); });
    };
    enter(root);
    while (depth > 0) {
        Frame& top = frames[depth - 1];
        if (top.next < top.kids.size()) {
            enter(*top.kids[top.next++]);
            continue;
        }
        Value v = visit(*top.node, top.values);
        const AbstractEnvelope& node = *top.node;
        --depth;
        if (shared(node)) memo.emplace(&node, v);
        deliver(std::move(v));
    }
    return result;
}

}  // namespace pulsewave
