#pragma once

#include <cstddef>
#include <cstdint>

namespace pulsewave {

template <class T>
class ShapeIndex;  // complete where step() is used

// Lookups numbered in order, whose memory is asked for ahead of them (see
// ShapeIndex::prefetchSlot): the caller gives the slot of lookup i + kSlotAhead, and step(i)
// asks for the node of lookup i + kNodeAhead, whose slot is in the caches by then, and for the
// shape of lookup i + kShapeAhead, whose node is.
template <class T>
class LookupPipeline {
public:
    static constexpr std::size_t kSlotAhead = 8;
    static constexpr std::size_t kNodeAhead = 4;
    static constexpr std::size_t kShapeAhead = 2;

    void slot(std::size_t lookup, const void* first) {
        ring[lookup % kSlotAhead] = {lookup, first};
    }

    void step(std::size_t i) const {
        if (const void* s = slotOf(i + kNodeAhead)) ShapeIndex<T>::prefetchNode(s);
        if (const void* s = slotOf(i + kShapeAhead)) ShapeIndex<T>::prefetchShape(s);
    }

private:
    struct Entry {
        std::size_t lookup = SIZE_MAX;
        const void* slot = nullptr;
    };

    const void* slotOf(std::size_t lookup) const {
        const Entry& entry = ring[lookup % kSlotAhead];
        return entry.lookup == lookup ? entry.slot : nullptr;
    }

    Entry ring[kSlotAhead];
};

}  // namespace pulsewave
