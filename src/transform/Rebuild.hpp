#pragma once

#include <functional>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Rebuilds the sums of a graph (and its scalar products too, in mode `throughProducts`) over
// new leaves: every other node is a leaf, replaced by what `leaf` makes of it (one node, or
// several that the parent sum takes in order). In mode `spliceSums`, a sum inside a sum that
// has no other parent gives its new children to its parent instead of a new sum. A node reached
// along several paths is rebuilt once per call and its result shared by all its new parents, so the
// result has no more nodes than the input (times the leaf's copies) and costs time linear in that.
// The walk keeps its own stack, so deep graphs do not reach the call stack.
class Rebuild {
public:
    using Built = std::vector<EnvPtr>;
    // Appends what a leaf becomes to `out`.
    using Leaf = std::function<void(const EnvPtr& leaf, Built& out)>;

    struct Mode {
        bool throughProducts = false;
        bool spliceSums = false;
    };

    Rebuild(Mode mode, Leaf leaf);

    // What `root` becomes: the rebuilt sum or product, or the leaf's nodes.
    Built operator()(const EnvPtr& root) const;

    // The same for a root that is rebuilt into exactly one node.
    EnvPtr single(const EnvPtr& root) const;

private:
    bool inner(const AbstractEnvelope& node) const;

    Mode mode;
    Leaf leaf;
};

}  // namespace pulsewave
