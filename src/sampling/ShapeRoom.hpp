#pragma once

#include <complex>
#include <cstddef>
#include <memory>

#include "sampling/Samples.hpp"

namespace pulsewave {

// Room in a cache's chunk for one shape of a known length, reserved under the cache's lock and
// filled without it: while the room is offered, the thread computing the shape makes its
// vector there (makeSampleVector) instead of on the heap, and the cache keeps that vector as
// it is, instead of a copy. The room is a block of its own: a SampleRoom header of just this
// block, the vector, its samples.
template <class T>
class ShapeRoom {
public:
    ShapeRoom() = default;
    // `chunk` is the owner of the chunk the block lies in, kept by the cache for as long as
    // the room is used.
    ShapeRoom(const std::shared_ptr<SampleRoom>* chunk, void* block, std::size_t bytes,
              std::size_t count)
        : chunk(chunk), block(block), bytes(bytes), count(count) {}

    // The bytes a room for `count` samples takes in a chunk.
    static std::size_t bytesFor(std::size_t count) {
        return sizeof(SampleRoom) + sizeof(Samples<T>) + count * sizeof(T) + 32;
    }

    // A vector of `n` zeros (with `unset`, of whatever the room holds) in the room if it is
    // the one the room was reserved for and the room is still free, else null.
    std::shared_ptr<Samples<T>> take(std::size_t n, bool unset = false);
    bool holds(const Samples<T>* v) const { return v != nullptr && v == made; }

    // Offers `room` to makeSampleVector on this thread for the scope's life.
    class Offer {
    public:
        // The thread's slot is looked up once: each lookup is a call into the TLS resolver.
        explicit Offer(ShapeRoom* room) : slot(&offered()), previous(*slot) { *slot = room; }
        ~Offer() { *slot = previous; }
        Offer(const Offer&) = delete;
        Offer& operator=(const Offer&) = delete;

    private:
        ShapeRoom** slot;
        ShapeRoom* previous;
    };
    // The room offered on this thread, or null.
    static ShapeRoom*& offered();

private:
    const std::shared_ptr<SampleRoom>* chunk = nullptr;
    void* block = nullptr;
    std::size_t bytes = 0;
    std::size_t count = 0;
    Samples<T>* made = nullptr;
};

extern template class ShapeRoom<float>;
extern template class ShapeRoom<std::complex<float>>;

}  // namespace pulsewave
