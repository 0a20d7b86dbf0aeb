/*
 * Builds a shape's vector inside a block reserved in a cache's chunk, and keeps the per-thread
 * pointer through which that block is offered.
 */
#include "sampling/ShapeRoom.hpp"

#include <new>

namespace pulsewave {

template <class T>
std::shared_ptr<Samples<T>> ShapeRoom<T>::take(std::size_t n, bool unset) {
    if (!block || made || n != count) return nullptr;
    auto* room = new (block) SampleRoom{sizeof(SampleRoom), bytes};
    void* at = room->take(sizeof(Samples<T>), alignof(Samples<T>));
    SampleAllocator<T> allocator(room);
    allocator.unset = unset;
    made = new (at) Samples<T>(allocator);
    made->resize(n);
    // Shares the chunk's ownership instead of owning the vector, so the last copy to go runs no
    // vector destructor.
    return std::shared_ptr<Samples<T>>(*chunk, made);
}

template <class T>
ShapeRoom<T>*& ShapeRoom<T>::offered() {
    thread_local ShapeRoom* current = nullptr;
    return current;
}

template class ShapeRoom<float>;
template class ShapeRoom<std::complex<float>>;

}  // namespace pulsewave
