#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pulsewave {

// A map from object addresses to small values, for the memos of graph walks: open
// addressing with linear probing in one vector, so an insertion or a lookup costs no
// allocation (std::unordered_map allocates a node per entry, which dominated the walks).
template <class V>
class PointerMap {
public:
    // The value stored for `key`, or null.
    const V* find(const void* key) const {
        if (slots.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask()) {
            if (slots[i].first == key) return &slots[i].second;
            if (!slots[i].first) return nullptr;
        }
    }

    // Stores `value` for `key`, which must not be present yet.
    void insert(const void* key, V value) {
        if (2 * (used + 1) > slots.size()) grow();
        place(key, std::move(value));
    }

private:
    std::size_t mask() const { return slots.size() - 1; }

    std::size_t home(const void* key) const {
        auto bits = reinterpret_cast<std::uintptr_t>(key);
        bits ^= bits >> 17;
        bits *= static_cast<std::uintptr_t>(0x9e3779b97f4a7c15ULL);
        return static_cast<std::size_t>(bits >> 7) & mask();
    }

    void place(const void* key, V value) {
        std::size_t i = home(key);
        while (slots[i].first) i = (i + 1) & mask();
        slots[i] = {key, std::move(value)};
        ++used;
    }

    void grow() {
        std::vector<std::pair<const void*, V>> old(slots.empty() ? 16 : 2 * slots.size());
        old.swap(slots);
        used = 0;
        for (auto& slot : old)
            if (slot.first) place(slot.first, std::move(slot.second));
    }

    std::vector<std::pair<const void*, V>> slots;
    std::size_t used = 0;
};

}  // namespace pulsewave
