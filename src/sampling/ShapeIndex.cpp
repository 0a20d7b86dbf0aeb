#include "sampling/ShapeIndex.hpp"

#include <algorithm>
#include <complex>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

namespace pulsewave {

namespace {
constexpr std::size_t kFirstSlots = 16;
// Node blocks double from a few nodes up to this many: small caches stay small.
constexpr std::size_t kFirstBlockNodes = 4;
constexpr std::size_t kMaxBlockNodes = 256;

std::size_t blockNodes(std::size_t blocks) {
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
}  // namespace

template <class T>
ShapeIndex<T>::ShapeIndex() : shards(new Shard[std::size_t{1} << kShardBits]) {
    for (std::size_t s = 0; s < (std::size_t{1} << kShardBits); ++s)
        pthread_cond_init(&shards[s].filled, nullptr);
}

template <class T>
ShapeIndex<T>::~ShapeIndex() {
    for (std::size_t s = 0; s < (std::size_t{1} << kShardBits); ++s)
        pthread_cond_destroy(&shards[s].filled);
}

template <class T>
std::uint64_t ShapeIndex<T>::hashOf(const std::string& name, std::int64_t offsetKey, KeyView key) {
    std::uint64_t h = EnvFeature::hashOf(*key.values);
    h ^= mix(std::hash<std::string>{}(name));
    h ^= mix(static_cast<std::uint64_t>(offsetKey) + 0x9e3779b97f4a7c15ULL);
    return mix(h);
}

template <class T>
typename ShapeIndex<T>::Node* ShapeIndex<T>::find(const Shard& shard, std::uint64_t hash,
                                                  const std::string& name, std::int64_t offsetKey,
                                                  KeyView key) {
    if (shard.slots.empty()) return nullptr;
    const std::size_t mask = shard.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = shard.slots[i];
        if (!slot.node) return nullptr;
        const Node& n = *slot.node;
        if (slot.hash == hash && n.offsetKey == offsetKey && sameFeatures(n, key) && n.name == name)
            return slot.node;
    }
}

template <class T>
void ShapeIndex<T>::place(std::vector<Slot>& slots, Slot slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots[i].node) i = (i + 1) & mask;
    slots[i] = slot;
}

template <class T>
typename ShapeIndex<T>::Node* ShapeIndex<T>::insert(Shard& shard, std::uint64_t hash,
                                                    const std::string& name,
                                                    std::int64_t offsetKey) {
    if (2 * (shard.used + 1) > shard.slots.size()) {
        std::vector<Slot> grown(shard.slots.empty() ? kFirstSlots : 2 * shard.slots.size(),
                                Slot{0, nullptr});
        for (const Slot& slot : shard.slots)
            if (slot.node) place(grown, slot);
        shard.slots.swap(grown);
    }
    if (shard.blocks.empty() || shard.inLastBlock == blockNodes(shard.blocks.size() - 1)) {
        shard.blocks.push_back(std::make_unique<Node[]>(blockNodes(shard.blocks.size())));
        shard.inLastBlock = 0;
    }
    Node* node = &shard.blocks.back()[shard.inLastBlock++];
    node->name = name;
    node->offsetKey = offsetKey;
    place(shard.slots, Slot{hash, node});
    ++shard.used;
    return node;
}

template <class T>
void ShapeIndex<T>::setKey(Node& node, EnvFeature key) {
    node.key = std::move(key);
    const std::vector<std::int64_t>& values = *node.key.values;
    const std::vector<double>* exact = node.key.exact.get();
    const std::size_t exactCount = exact ? exact->size() : 0;
    node.inlined = values.size() <= kInline && exactCount <= kInline;
    if (!node.inlined) return;
    node.hasExact = exact != nullptr;
    node.valueCount = static_cast<std::uint8_t>(values.size());
    node.exactCount = static_cast<std::uint8_t>(exactCount);
    std::copy(values.begin(), values.end(), node.values);
    if (exactCount > 0) std::copy(exact->begin(), exact->end(), node.exact);
}

template <class T>
bool ShapeIndex<T>::sameFeatures(const Node& node, KeyView key) {
    if (!node.inlined) return *node.key.values == *key.values;
    const std::vector<std::int64_t>& v = *key.values;
    return v.size() == node.valueCount && std::equal(v.begin(), v.end(), node.values);
}

// As EnvFeature::sameParams: bit for bit, and keys without exact parameters match only
// each other.
template <class T>
bool ShapeIndex<T>::sameParams(const Node& node, KeyView key) {
    if (!node.inlined) return EnvFeature::sameExact(node.key.exact.get(), key.exact);
    if (!key.exact || !node.hasExact) return !key.exact && !node.hasExact;
    return key.exact->size() == node.exactCount &&
           std::memcmp(key.exact->data(), node.exact, node.exactCount * sizeof(double)) == 0;
}

template <class T>
void ShapeIndex<T>::finish(Shard& shard, Node& node, Shape shape) {
    const std::lock_guard<CacheMutex> held(shard.mutex);
    node.shape = std::move(shape);
    node.computing = false;
    pthread_cond_broadcast(&shard.filled);
}

template class ShapeIndex<float>;
template class ShapeIndex<std::complex<float>>;

}  // namespace pulsewave
