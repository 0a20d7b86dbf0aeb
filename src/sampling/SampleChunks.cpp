#include "sampling/SampleChunks.hpp"

#include <algorithm>
#include <complex>
#include <new>
#include <type_traits>

namespace pulsewave {

namespace {

constexpr std::size_t kChunkAlign = 64;

struct FreeChunk {
    void operator()(SampleRoom* room) const noexcept {
        room->~SampleRoom();
        ::operator delete(room, std::align_val_t{kChunkAlign});
    }
};

}  // namespace

template <class T>
void SampleChunks<T>::startChunk(std::size_t minBytes) {
    const std::size_t bytes = std::max(nextBytes, minBytes);
    void* memory = ::operator new(bytes, std::align_val_t{kChunkAlign});
    // Should the owner's control block or its place in the list fail to allocate, the owner
    // frees the chunk.
    std::shared_ptr<SampleRoom> owner(new (memory) SampleRoom{sizeof(SampleRoom), bytes},
                                      FreeChunk{});
    owners.push_front(std::move(owner));
    chunk = owners.front().get();
    nextBytes = std::min(2 * nextBytes, kMaxChunkBytes);
}

template <class T>
void* SampleChunks<T>::take(std::size_t bytes) {
    const std::size_t need = bytes + alignof(std::max_align_t);
    if (!chunk || chunk->size - chunk->used < need) startChunk(need + sizeof(SampleRoom));
    void* at = chunk->take(bytes, alignof(std::max_align_t));
    // The next shape most likely lands in as many bytes after this one.
    const char* next = reinterpret_cast<const char*>(chunk) + chunk->used;
    const std::size_t ahead = std::min(need, chunk->size - chunk->used);
    for (std::size_t b = 0; b < ahead; b += 64) __builtin_prefetch(next + b, 1);
    return at;
}

// As a room of the shape's length would make it: the rare shape of another length than
// expected takes the same path as the others.
template <class T>
std::shared_ptr<Samples<T>> SampleChunks<T>::place(const Samples<T>& shape) {
    ShapeRoom<T> room = reserve(shape.size());
    auto copy = room.take(shape.size());
    if (copy) std::copy(shape.begin(), shape.end(), copy->begin());
    return copy;
}

template <class T>
ShapeRoom<T> SampleChunks<T>::reserve(std::size_t count) {
    // Vectors in a chunk are never destroyed one by one: their samples need no destructor.
    static_assert(std::is_trivially_destructible_v<T>);
    if (count * sizeof(T) > kMaxPlacedBytes) return {};
    const std::size_t bytes = ShapeRoom<T>::bytesFor(count);
    void* block = take(bytes);
    return ShapeRoom<T>(&owners.front(), block, bytes, count);
}

template class SampleChunks<float>;
template class SampleChunks<std::complex<float>>;

}  // namespace pulsewave
