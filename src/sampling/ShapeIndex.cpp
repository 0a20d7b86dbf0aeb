#include "sampling/ShapeIndex.hpp"

#include <algorithm>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace pulsewave {

namespace {
constexpr std::size_t kFirstSlots = 16;
// Node blocks double from a few nodes up to this many: small caches stay small.
constexpr std::size_t kFirstBlockNodes = 4;
constexpr std::size_t kMaxBlockNodes = 256;

std::size_t blockNodes(std::size_t blocks) {
    // Blocks hold 4, 8, 16, 32, 64, 128 and then 256 nodes; testing the block number first also
    // keeps the shift from overflowing.
    return blocks >= 6 ? kMaxBlockNodes : kFirstBlockNodes << blocks;
}

// splitmix64's finalizer: every input bit reaches the high bits that pick the shard.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ULL;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dULL;
    h ^= h >> 33;
    return h;
}
// A short name is hashed from its length and bytes as two words, without a loop: every miss
// hashes its name, and matches() compares names in full.
std::uint64_t nameHash(const std::string& name) {
    const std::size_t n = name.size();
    if (n > 16) return std::hash<std::string>{}(name);
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, name.data(), std::min<std::size_t>(n, 8));
    if (n > 8) std::memcpy(&tail, name.data() + 8, n - 8);
    return mix(head ^ mix(tail + n));
}
}  // namespace

template <class T>
ShapeIndex<T>::ShapeIndex() : shards(new Shard[std::size_t{1} << kShardBits]) {
    for (std::size_t s = 0; s < (std::size_t{1} << kShardBits); ++s)
        pthread_cond_init(&shards[s].filled, nullptr);
}

template <class T>
ShapeIndex<T>::~ShapeIndex() {
    // No thread may still be waiting on a condition when it is destroyed, so calls to fill must
    // have ended by now.
    for (std::size_t s = 0; s < (std::size_t{1} << kShardBits); ++s)
        pthread_cond_destroy(&shards[s].filled);
}

template <class T>
std::uint64_t ShapeIndex<T>::hashBase(const std::string& name, KeyView key) {
    return key.valuesHash ^ mix(nameHash(name));
}

template <class T>
std::uint64_t ShapeIndex<T>::hashAt(std::uint64_t base, std::int64_t offsetKey) {
    return mix(base ^ mix(static_cast<std::uint64_t>(offsetKey) + 0x9e3779b97f4a7c15ULL));
}

template <class T>
bool ShapeIndex<T>::matches(const Node& node, std::int64_t offsetKey, const std::string& name,
                            KeyView key) {
    return node.offsetKey == offsetKey && sameFeatures(node, key) && *node.name == name;
}

template <class T>
typename ShapeIndex<T>::Node* ShapeIndex<T>::find(const Shard& shard, std::uint64_t hash,
                                                  const std::string& name, std::int64_t offsetKey,
                                                  KeyView key) {
    // Relaxed loads are enough because the caller holds the shard's mutex. Unlike findFilled, this
    // also returns nodes that are being computed or vacant, which fill must wait for or take over.
    const Table* table = shard.table.load(std::memory_order_relaxed);
    if (!table) return nullptr;
    // The probe ends because a table is at most half full and so has an empty slot. Nodes are
    // never removed, so an empty slot proves the key absent.
    for (std::size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
        const Slot& slot = table->slots[i];
        Node* node = slot.node.load(std::memory_order_relaxed);
        if (!node) return nullptr;
        if (slot.hash.load(std::memory_order_relaxed) == hash &&
            matches(*node, offsetKey, name, key))
            return node;
    }
}

template <class T>
const typename ShapeIndex<T>::Node* ShapeIndex<T>::findFilled(const Shard& shard,
                                                              std::uint64_t hash,
                                                              const std::string& name,
                                                              std::int64_t offsetKey, KeyView key) {
    // Pairs with the release store in insert, so that the slots of a newly grown table are
    // visible.
    const Table* table = shard.table.load(std::memory_order_acquire);
    if (!table) return nullptr;
    for (std::size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
        const Slot& slot = table->slots[i];
        // Pairs with the release store in place, which makes the slot's hash and the node's name
        // and offset visible.
        const Node* node = slot.node.load(std::memory_order_acquire);
        if (!node) return nullptr;
        // The key is read only once the node says it is final.
        if (slot.hash.load(std::memory_order_relaxed) == hash &&
            node->filled.load(std::memory_order_acquire) && matches(*node, offsetKey, name, key))
            return node;
    }
}

template <class T>
ShapeIndex<T>::NodeBlock::~NodeBlock() {
    // Only the first `used` nodes were constructed; the rest of the room is raw memory and must
    // not be destroyed.
    std::destroy_n(room, used);
    std::allocator<Node>().deallocate(room, capacity);
}

template <class T>
typename ShapeIndex<T>::Node* ShapeIndex<T>::NodeBlock::take() {
    // A miss reads its node as soon as it writes it: the next one's lines are asked for now.
    if (used + 1 < capacity) {
        const char* next = reinterpret_cast<const char*>(room + used + 1);
        for (std::size_t b = 0; b < sizeof(Node); b += 64) __builtin_prefetch(next + b, 1);
    }
    std::uninitialized_default_construct_n(room + used, 1);
    return room + used++;
}

template <class T>
void ShapeIndex<T>::place(const Table& table, std::uint64_t hash, Node* node) {
    // The caller must have left a free slot, or this search would not end.
    std::size_t i = hash & table.mask;
    while (table.slots[i].node.load(std::memory_order_relaxed)) i = (i + 1) & table.mask;
    // The hash goes in before the node: a reader that sees the node must also see its hash.
    table.slots[i].hash.store(hash, std::memory_order_relaxed);
    table.slots[i].node.store(node, std::memory_order_release);
}

template <class T>
typename ShapeIndex<T>::Node* ShapeIndex<T>::insert(Shard& shard, std::uint64_t hash,
                                                    const std::string& name,
                                                    std::int64_t offsetKey) {
    const Table* table = shard.table.load(std::memory_order_relaxed);
    const std::size_t size = table ? table->mask + 1 : 0;
    if (2 * (shard.used + 1) > size) {
        // Filled before it is published; the old array stays for readers still in it.
        auto grown = std::make_unique<Table>();
        // Sixteenfold up to kSpillingSlots, then fourfold: a train of new shapes moves each
        // slot far less often than doubling would, and a train of thousands grows each shard
        // twice, not four times. A cache of a few thousand shapes then holds up to 1 MiB of slots.
        const std::size_t count = size == 0 ? kFirstSlots : (size < kSpillingSlots ? 16 : 4) * size;
        grown->mask = count - 1;
        grown->slots = std::make_unique<Slot[]>(count);
        for (std::size_t i = 0; i < size; ++i)
            if (Node* node = table->slots[i].node.load(std::memory_order_relaxed))
                place(*grown, table->slots[i].hash.load(std::memory_order_relaxed), node);
        table = grown.get();
        shard.tables.push_back(std::move(grown));
        shard.table.store(table, std::memory_order_release);
    }
    if (shard.blocks.empty() || shard.blocks.back()->full())
        shard.blocks.push_back(std::make_unique<NodeBlock>(blockNodes(shard.blocks.size())));
    Node* node = shard.blocks.back()->take();
    node->name = nameIn(shard, name);
    node->offsetKey = offsetKey;
    place(*table, hash, node);
    ++shard.used;
    return node;
}

// A shard's nodes carry one name or a few: a scan finds it.
template <class T>
const std::string* ShapeIndex<T>::nameIn(Shard& shard, const std::string& name) {
    for (const auto& known : shard.names)
        if (*known == name) return known.get();
    shard.names.push_back(std::make_unique<const std::string>(name));
    return shard.names.back().get();
}

template <class T>
std::vector<std::int64_t> ShapeIndex<T>::featuresOf(const Node& node) {
    if (!node.inlined) return *node.key.values;
    return {node.values, node.values + node.valueCount};
}

template <class T>
bool ShapeIndex<T>::sameFeatures(const Node& node, KeyView key) {
    // A long key is most often the very vector the node was made from.
    if (!node.inlined)
        return node.key.values.get() == key.values || *node.key.values == *key.values;
    const std::vector<std::int64_t>& v = *key.values;
    return v.size() == node.valueCount && std::equal(v.begin(), v.end(), node.values);
}

// As EnvFeature::sameParams: bit for bit, and keys without exact parameters match only
// each other.
template <class T>
bool ShapeIndex<T>::sameParams(const Node& node, KeyView key) {
    if (!node.inlined) return EnvFeature::sameExact(node.key.exact.get(), key.exact);
    // With an exact list missing on either side, the keys match only if it is missing on both.
    if (!key.exact || !node.hasExact) return !key.exact && !node.hasExact;
    return key.exact->size() == node.exactCount &&
           std::memcmp(key.exact->data(), node.exact, node.exactCount * sizeof(double)) == 0;
}

template <class T>
ShapeRoom<T> ShapeIndex<T>::reserve(Shard& shard, std::size_t count) {
    try {
        return shard.samples.reserve(count);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

template <class T>
void ShapeIndex<T>::finish(Shard& shard, Node& node, Shape shape, const ShapeRoom<T>& room) {
    const bool filled = shape != nullptr;
    Shape computed;  // freed once the lock is let go
    const std::lock_guard<CacheMutex> held(shard.mutex);
    if (filled && !room.holds(shape.get())) {
        try {
            if (Shape placed = shard.samples.place(*shape)) {
                computed = std::move(shape);
                shape = std::move(placed);
            }
        } catch (const std::bad_alloc&) {
            // The shape as computed serves as well.
        }
    }
    node.shape = std::move(shape);
    node.filled.store(filled, std::memory_order_release);
    node.computing = false;
    if (shard.waiting != 0) pthread_cond_broadcast(&shard.filled);
}

// The member definitions above are visible in this file alone, so another sample type needs its
// own line here to link.
template class ShapeIndex<float>;
template class ShapeIndex<std::complex<float>>;

}  // namespace pulsewave
