#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sampling/CacheMutex.hpp"
#include "sampling/EnvFeature.hpp"
#include "sampling/LookupPipeline.hpp"
#include "sampling/SampleChunks.hpp"
#include "sampling/Samples.hpp"

namespace pulsewave {

// The shapes of primitives sampled through one cache, keyed by (name, offset key, features)
// in one open-addressing table instead of a map per name and a table per grid offset: a miss
// then costs one probe and one node, not a table of its own, and a hit a few cache lines.
//
// The table is split into shards by hash, each with its own lock, so that threads sharing a
// cache rarely meet. A missing shape gets a node first: the thread that made it computes the
// shape with no lock held while threads wanting the same shape wait for it, so each shape is
// computed once. A failed computation leaves its node vacant for the next request.
//
// Hits take no lock. Nodes never move and a filled node never changes; a node is published
// in its slot once its name and offset are set and marked filled once its key and shape are,
// and a shard's outgrown slot arrays are kept until the index goes. A reader probing without
// the lock therefore sees either a filled node, complete, or no match, and only then takes
// the lock. Two threads on one cache then meet only when both add a shape to one shard.
template <class T>
class ShapeIndex {
public:
    using Shape = std::shared_ptr<Samples<T>>;

    ShapeIndex();
    ~ShapeIndex();
    ShapeIndex(const ShapeIndex&) = delete;
    ShapeIndex& operator=(const ShapeIndex&) = delete;

    // A key as its owner holds it: read by the lookup, shared only by a new entry, so that
    // a hit takes no share of it.
    struct KeyView {
        const std::vector<std::int64_t>* values;
        const std::vector<double>* exact;
        std::uint64_t valuesHash;  // EnvFeature::hashOf(*values)
    };

    // The entry of (name, offsetKey, key), computed by `compute()` with no lock held if it is
    // missing; null when the entry holds a shape of other exact parameters. `share()` gives
    // the key as an EnvFeature for a new entry. A miss asks `expected()` for the shape's
    // length (0: not known) and makes a shape of that length straight in the shard's chunks
    // (see ShapeRoom). `probeFirst` false goes straight to the shard's lock, as a miss does
    // after its probe: for a caller whose lookups have been missing.
    template <class Share, class Compute, class Expected>
    const Shape* fill(const std::string& name, std::int64_t offsetKey, KeyView key, Share share,
                      Compute compute, Expected expected, bool probeFirst = true) {
        return fillAt(hashOf(name, offsetKey, key), name, offsetKey, key, share, compute, expected,
                      probeFirst);
    }
    // fill() for the lookups q < n of one name and key at offsetKeys[q], in order: out[q] is
    // what each call would return, compute(q) makes lookup q's shape, and a lookup skips the
    // probe as fill's caller asks once `misses`, the lookups in a row that computed their
    // shape (carried from run to run), reaches `missesBeforeLocking`. A train of one
    // primitive off the grid hashes its name and key once, and, while its lookups hit, asks
    // for each slot, node and shape ahead where the index outgrows a core's caches.
    template <class Share, class Compute, class Expected>
    void fillRun(const std::string& name, const std::int64_t* offsetKeys, std::size_t n,
                 KeyView key, Share share, Compute compute, Expected expected, unsigned& misses,
                 unsigned missesBeforeLocking, const Shape** out);
    template <class Share, class Compute>
    const Shape* fill(const std::string& name, std::int64_t offsetKey, KeyView key, Share share,
                      Compute compute) {
        return fill(name, offsetKey, key, share, compute, [] { return std::size_t{0}; });
    }
    template <class Compute>
    const Shape* fill(const std::string& name, std::int64_t offsetKey, const EnvFeature& key,
                      Compute compute) {
        return fill(
            name, offsetKey,
            KeyView{key.values.get(), key.exact.get(), EnvFeature::hashOf(*key.values)},
            [&key] { return key; }, compute);
    }

    // The count of lookups in a row that computed their shape, which fill's callers keep:
    // one more after a computed shape, up to `most`, and one less after a hit, so that a
    // train off the grid whose pulses now and then repeat an offset goes back to probing
    // first for one lookup after each repeat, not for `most`.
    static unsigned countMisses(unsigned misses, bool computed, unsigned most) {
        if (computed) return std::min(misses + 1, most);
        return misses > 0 ? misses - 1 : 0;
    }

    // A lookup's memory asked for ahead of it, in steps a few lookups apart: first the slot it
    // probes first (returned, or null), then, once that is in the caches, the node the slot
    // holds (prefetchNode), then that node's shape (prefetchShape). A sum of many primitives
    // through a large cache otherwise waits on each in turn.
    const void* prefetchSlot(const std::string& name, std::int64_t offsetKey, KeyView key) const {
        return prefetchSlotAt(hashOf(name, offsetKey, key));
    }
    const void* prefetchSlotAt(std::uint64_t hash) const {
        const Table* table = shardOf(hash).table.load(std::memory_order_acquire);
        if (!table) return nullptr;
        const Slot* slot = &table->slots[hash & table->mask];
        __builtin_prefetch(slot);
        return slot;
    }
    // Whether the slots and nodes outgrow a core's caches, where asking ahead pays: the
    // shards grow alike, so the first one's slot array tells.
    bool spillsCaches() const {
        const Table* table = shards[0].table.load(std::memory_order_acquire);
        return table && table->mask + 1 >= kSpillingSlots;
    }
    static void prefetchNode(const void* slot) {
        const Node* node = static_cast<const Slot*>(slot)->node.load(std::memory_order_relaxed);
        if (!node) return;
        const char* bytes = reinterpret_cast<const char*>(node);
        for (std::size_t b = 0; b < sizeof(Node); b += 64) __builtin_prefetch(bytes + b);
    }
    // The third step, once the node is in the caches: its shape's vector, which a block of
    // chunks holds just before the samples.
    static void prefetchShape(const void* slot) {
        const Node* node = static_cast<const Slot*>(slot)->node.load(std::memory_order_relaxed);
        if (!node || !node->filled.load(std::memory_order_acquire)) return;
        const char* bytes = reinterpret_cast<const char*>(node->shape.get());
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
    }

    // visit(name, offsetKey, features) for each filled entry, each shard under its lock.
    template <class Visit>
    void forEachFilled(Visit visit) const;

private:
    // Short keys are copied into the node, not shared: a hit compares them without following
    // the key's pointers to memory no other part of the lookup touches, and a miss takes no
    // share of the envelope's key vectors (two atomic counts to take and two to drop).
    static constexpr std::size_t kInline = 4;
    struct Node {
        std::int64_t offsetKey = 0;
        bool computing = false;  // guarded by the shard's lock
        bool inlined = false;
        bool hasExact = false;
        std::uint8_t valueCount = 0;
        std::uint8_t exactCount = 0;
        std::int64_t values[kInline] = {};
        double exact[kInline] = {};
        const std::string* name = nullptr;  // the shard's copy (see Shard::names)
        EnvFeature key;                     // longer keys only
        Shape shape;
        std::atomic<bool> filled{false};  // set once key and shape are final
    };
    struct Slot {
        std::atomic<std::uint64_t> hash{0};
        std::atomic<Node*> node{nullptr};  // stored after hash and the node's name and offset
    };
    struct Table {
        std::size_t mask = 0;  // a power of two less one, at most half full
        std::unique_ptr<Slot[]> slots;
    };
    // Room for nodes that are constructed as they are taken, so that a block's unused tail is
    // never written: a cache of many one-off shapes fills its blocks' memory once, not twice.
    class NodeBlock {
    public:
        explicit NodeBlock(std::size_t capacity)
            : room(std::allocator<Node>().allocate(capacity)), capacity(capacity) {}
        ~NodeBlock();
        NodeBlock(const NodeBlock&) = delete;
        NodeBlock& operator=(const NodeBlock&) = delete;
        bool full() const { return used == capacity; }
        Node* take();

    private:
        Node* room;
        std::size_t capacity;
        std::size_t used = 0;
    };
    // Aligned apart: two threads working in two shards write no common cache line.
    struct alignas(64) Shard {
        mutable CacheMutex mutex;
        pthread_cond_t filled;
        std::uint32_t waiting = 0;  // threads waiting on `filled`, guarded by `mutex`
        std::atomic<const Table*> table{nullptr};
        std::vector<std::unique_ptr<Table>> tables;  // every size it had: readers may lag
        std::size_t used = 0;
        std::vector<std::unique_ptr<NodeBlock>> blocks;  // nodes, never moved
        SampleChunks<T> samples;                         // the shapes' copies
        // One copy of each name the nodes carry, never moved: names are few and nodes many,
        // and a node then holds a pointer instead of a string of its own.
        std::vector<std::unique_ptr<const std::string>> names;
    };
    // Few shards keep a train's new nodes and shapes in few places in memory, and each table
    // below the size at which the heap maps fresh pages for it; 16 still keep a few threads
    // adding shapes at once apart.
    static constexpr unsigned kShardBits = 4;
    // 16 shards of 4096 slots: 1 MiB of slots, and nodes for 2,048 to 32,768 shapes.
    static constexpr std::size_t kSpillingSlots = 4096;

    static std::uint64_t hashOf(const std::string& name, std::int64_t offsetKey, KeyView key) {
        return hashAt(hashBase(name, key), offsetKey);
    }
    // hashOf in two steps: the name's and key's part, the same along a train, then the offset.
    static std::uint64_t hashBase(const std::string& name, KeyView key);
    static std::uint64_t hashAt(std::uint64_t base, std::int64_t offsetKey);
    template <class Share, class Compute, class Expected>
    const Shape* fillAt(std::uint64_t hash, const std::string& name, std::int64_t offsetKey,
                        KeyView key, Share share, Compute compute, Expected expected,
                        bool probeFirst);
    Shard& shardOf(std::uint64_t hash) const { return shards[hash >> (64 - kShardBits)]; }
    static Node* find(const Shard& shard, std::uint64_t hash, const std::string& name,
                      std::int64_t offsetKey, KeyView key);
    // As find, with no lock, and only filled nodes.
    static const Node* findFilled(const Shard& shard, std::uint64_t hash, const std::string& name,
                                  std::int64_t offsetKey, KeyView key);
    static bool matches(const Node& node, std::int64_t offsetKey, const std::string& name,
                        KeyView key);
    static Node* insert(Shard& shard, std::uint64_t hash, const std::string& name,
                        std::int64_t offsetKey);
    static void place(const Table& table, std::uint64_t hash, Node* node);
    static const std::string* nameIn(Shard& shard, const std::string& name);
    // Takes `share()` only for a key too long to copy into the node.
    template <class Share>
    static void setKey(Node& node, KeyView key, Share share);
    static std::vector<std::int64_t> featuresOf(const Node& node);
    static bool sameFeatures(const Node& node, KeyView key);
    static bool sameParams(const Node& node, KeyView key);
    // Marks a computation done (filled, or vacant on failure) and wakes the waiters. A shape
    // made in `room` is kept as it is; another is copied into the shard's chunks, where the
    // shapes of one cache lie packed together and are freed together.
    static void finish(Shard& shard, Node& node, Shape shape, const ShapeRoom<T>& room);
    // Room in the shard's chunks, or none if there is no memory for it: the shape is then
    // made on the heap.
    static ShapeRoom<T> reserve(Shard& shard, std::size_t count);

    std::unique_ptr<Shard[]> shards;
};

template <class T>
template <class Share, class Compute, class Expected>
const typename ShapeIndex<T>::Shape* ShapeIndex<T>::fillAt(std::uint64_t hash,
                                                           const std::string& name,
                                                           std::int64_t offsetKey, KeyView key,
                                                           Share share, Compute compute,
                                                           Expected expected, bool probeFirst) {
    Shard& shard = shardOf(hash);
    if (probeFirst)
        if (const Node* hit = findFilled(shard, hash, name, offsetKey, key))
            return sameParams(*hit, key) ? &hit->shape : nullptr;
    Node* node = nullptr;
    ShapeRoom<T> room;
    {
        const std::lock_guard<CacheMutex> held(shard.mutex);
        node = find(shard, hash, name, offsetKey, key);
        while (node && node->computing) {  // another thread is computing it
            ++shard.waiting;
            pthread_cond_wait(&shard.filled, shard.mutex.native());
            --shard.waiting;
        }
        if (node && node->filled.load(std::memory_order_acquire))
            return sameParams(*node, key) ? &node->shape : nullptr;
        if (!node) node = insert(shard, hash, name, offsetKey);
        // A vacant node (its computation failed) is taken over with the key of this request.
        setKey(*node, key, share);
        if (const std::size_t count = expected()) room = reserve(shard, count);
        node->computing = true;
    }
    Shape shape;
    try {
        const typename ShapeRoom<T>::Offer offer(&room);
        shape = compute();
    } catch (...) {
        finish(shard, *node, nullptr, room);
        throw;
    }
    finish(shard, *node, std::move(shape), room);
    return &node->shape;
}

template <class T>
template <class Share, class Compute, class Expected>
void ShapeIndex<T>::fillRun(const std::string& name, const std::int64_t* offsetKeys, std::size_t n,
                            KeyView key, Share share, Compute compute, Expected expected,
                            unsigned& misses, unsigned missesBeforeLocking, const Shape** out) {
    const std::uint64_t base = hashBase(name, key);
    // Asking ahead pays for hits; a run that has been missing goes to the lock for each shape.
    const bool ahead = spillsCaches() && misses < missesBeforeLocking;
    constexpr std::size_t kAhead = LookupPipeline<T>::kSlotAhead;
    LookupPipeline<T> pipeline;
    if (ahead)
        for (std::size_t q = 0; q < kAhead && q < n; ++q)
            pipeline.slot(q, prefetchSlotAt(hashAt(base, offsetKeys[q])));
    for (std::size_t q = 0; q < n; ++q) {
        if (ahead) {
            if (q + kAhead < n)
                pipeline.slot(q + kAhead, prefetchSlotAt(hashAt(base, offsetKeys[q + kAhead])));
            pipeline.step(q);
        }
        bool computed = false;
        out[q] = fillAt(
            hashAt(base, offsetKeys[q]), name, offsetKeys[q], key, share,
            [&] {
                computed = true;
                return compute(q);
            },
            expected, misses < missesBeforeLocking);
        misses = countMisses(misses, computed, missesBeforeLocking);
    }
}

template <class T>
template <class Share>
void ShapeIndex<T>::setKey(Node& node, KeyView key, Share share) {
    const std::vector<std::int64_t>& values = *key.values;
    const std::size_t exactCount = key.exact ? key.exact->size() : 0;
    node.inlined = values.size() <= kInline && exactCount <= kInline;
    if (!node.inlined) {
        node.key = share();
        return;
    }
    node.key = EnvFeature{};  // a vacant node taken over may hold a long key
    node.hasExact = key.exact != nullptr;
    node.valueCount = static_cast<std::uint8_t>(values.size());
    node.exactCount = static_cast<std::uint8_t>(exactCount);
    std::copy(values.begin(), values.end(), node.values);
    if (exactCount > 0) std::copy(key.exact->begin(), key.exact->end(), node.exact);
}

template <class T>
template <class Visit>
void ShapeIndex<T>::forEachFilled(Visit visit) const {
    for (std::size_t s = 0; s < (std::size_t{1} << kShardBits); ++s) {
        const Shard& shard = shards[s];
        const std::lock_guard<CacheMutex> held(shard.mutex);
        const Table* table = shard.table.load(std::memory_order_relaxed);
        if (!table) continue;
        for (std::size_t i = 0; i <= table->mask; ++i) {
            const Node* node = table->slots[i].node.load(std::memory_order_relaxed);
            if (node && node->filled.load(std::memory_order_acquire))
                visit(*node->name, node->offsetKey, featuresOf(*node));
        }
    }
}

}  // namespace pulsewave
