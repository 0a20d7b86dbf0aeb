#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace pulsewave {

class AbstractEnvelope;

// Links kept as copies of one node (align's result) instead of nodes of their own, so that
// a long train costs a few bytes per copy. Link i is a chain of single-link nodes over the
// shared node leaf(); walks visit that chain through a view without building it.
class PackedLinks {
public:
    using Ptr = std::shared_ptr<AbstractEnvelope>;

    // Scratch nodes equal to one link's chain, reused from link to link.
    class View {
    public:
        virtual ~View() = default;
        // Link i's chain, top first (the last one links to leaf()); valid until the next call.
        virtual const std::vector<const AbstractEnvelope*>& chain(std::size_t i) = 0;
    };

    virtual ~PackedLinks() = default;
    virtual std::size_t size() const = 0;
    virtual const Ptr& leaf() const = 0;
    // Link i as a node of its own.
    virtual Ptr make(std::size_t i) const = 0;
    virtual std::unique_ptr<View> view() const = 0;
    // Every link built once and kept, for callers that need the nodes; safe from any thread.
    virtual const std::vector<Ptr>& nodes() const = 0;
    // Whether nodes() has been built: nodes then exist that other graphs may share.
    virtual bool built() const = 0;
};

}  // namespace pulsewave
