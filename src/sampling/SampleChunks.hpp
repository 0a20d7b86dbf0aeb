#pragma once

#include <complex>
#include <cstddef>
#include <forward_list>
#include <memory>

#include "sampling/Samples.hpp"
#include "sampling/ShapeRoom.hpp"

namespace pulsewave {

// Copies of a cache's computed shapes, packed into chunks: one allocation per chunk instead of
// two per shape, and one free per chunk, when the last shape in it goes (each copy is held
// through its chunk's owner, so shapes still in use outlive the cache). Every chunk's owner is
// kept here, in place, for this object's life: room handed out needs no share of it. Not
// thread-safe: the caller's lock guards it.
template <class T>
class SampleChunks {
public:
    // Shapes longer than this stay where they were computed: their allocation is cheap beside
    // their samples, and they would leave large chunks part used.
    static constexpr std::size_t kMaxPlacedBytes = std::size_t{16} << 10;

    // A copy of `shape` in a chunk, or null for a shape too long to place.
    std::shared_ptr<Samples<T>> place(const Samples<T>& shape);
    // Room for a shape of `count` samples to be made in (see ShapeRoom); none for a shape too
    // long to place.
    ShapeRoom<T> reserve(std::size_t count);

private:
    static constexpr std::size_t kFirstChunkBytes = std::size_t{4} << 10;
    static constexpr std::size_t kMaxChunkBytes = std::size_t{256} << 10;

    void startChunk(std::size_t minBytes);
    // Room for `bytes` more at 16 bytes, in the current chunk or a new one.
    void* take(std::size_t bytes);

    // Never moved; empty, it allocates nothing (a cache is often made for a few shapes).
    std::forward_list<std::shared_ptr<SampleRoom>> owners;
    SampleRoom* chunk = nullptr;  // the last one
    std::size_t nextBytes = kFirstChunkBytes;
};

extern template class SampleChunks<float>;
extern template class SampleChunks<std::complex<float>>;

}  // namespace pulsewave
