#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "envelopes/composites/PackedCopies.hpp"

namespace pulsewave {

// The children of a sum. Python's sum() builds a + b, then (a + b) + c, and so on: the new
// sum shares the list of its left operand when that operand sees the whole list (it is the
// list's tip), appending the new children in place, so n additions cost O(n) in all. Each
// sum sees only its own first size() elements, so the operand never changes; appending to
// a list that a longer sum already extends copies this sum's part first.
// A list may instead hold packed copies of one node (align's result): reading its nodes
// builds them once; changing it turns it into a list of its own first.
class ChildList {
public:
    using Ptr = std::shared_ptr<AbstractEnvelope>;

    ChildList() = default;
    // `slots` empty children of a list of its own (filled by the reader).
    explicit ChildList(std::size_t slots)
        : list(std::make_shared<std::vector<Ptr>>(slots)), count(slots) {}

    explicit ChildList(std::shared_ptr<const PackedCopies> copies)
        : packed(std::move(copies)), count(packed->size()) {}

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Ptr* data() const {
        if (packed) return packed->nodes().data();
        return list ? list->data() : nullptr;
    }
    const Ptr* begin() const { return data(); }
    const Ptr* end() const { return data() + count; }
    const Ptr& operator[](std::size_t i) const { return data()[i]; }
    const Ptr& front() const { return data()[0]; }
    // The packed copies this list holds, or null.
    const PackedCopies* copies() const { return packed.get(); }

    // Writable slots, for linking a sum read from bytes; the list becomes this sum's own.
    Ptr* slots() {
        own();
        return list ? list->data() : nullptr;
    }

    // The same children, sharing the list when this sum is its tip (the caller appends).
    ChildList extensible() const {
        if (packed || (list && list->size() == count)) return *this;
        ChildList copy;
        copy.list = std::make_shared<std::vector<Ptr>>(begin(), end());
        copy.count = count;
        return copy;
    }

    void reserve(std::size_t n) {
        own();
        list->reserve(n);
    }

    void push_back(Ptr child) {
        own();
        list->push_back(std::move(child));
        ++count;
    }

    // Appends [first, last), which may lie in this very list.
    void append(const Ptr* first, const Ptr* last) {
        const std::vector<Ptr> more(first, last);
        own();
        list->insert(list->end(), more.begin(), more.end());
        count += more.size();
    }

private:
    // Makes the list end at this sum's last child: a list of its own, or one it is the tip of.
    void own() {
        if (packed) {
            list = std::make_shared<std::vector<Ptr>>(begin(), end());
            packed.reset();
        } else if (!list)
            list = std::make_shared<std::vector<Ptr>>();
        else if (list->size() != count)
            list = std::make_shared<std::vector<Ptr>>(begin(), end());
    }

    std::shared_ptr<const PackedCopies> packed;
    std::shared_ptr<std::vector<Ptr>> list;
    std::size_t count = 0;
};

}  // namespace pulsewave
