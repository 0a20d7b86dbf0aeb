#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace pulsewave {

// Room that sample vectors are carved from and that is freed all at once (see SampleChunks):
// a vector placed there never frees its samples by itself.
// It is the header of its own block: offsets count from its address.
struct SampleRoom {
    std::size_t used = 0;
    std::size_t size = 0;

    void* take(std::size_t bytes, std::size_t align) {
        const std::size_t at = (used + align - 1) & ~(align - 1);
        if (at > size || bytes > size - at) throw std::bad_alloc();
        used = at + bytes;
        return reinterpret_cast<std::byte*>(this) + at;
    }
};

// The allocator of every sample vector: the heap, or a SampleRoom that the vector itself lives
// in. Only the cache places vectors in a room, once, at their final size; they are never
// written again, so the room is never asked for more.
template <class T>
class SampleAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    using is_always_equal = std::false_type;

    SampleAllocator() noexcept = default;
    explicit SampleAllocator(SampleRoom* room) noexcept : room(room) {}
    template <class U>
    SampleAllocator(const SampleAllocator<U>& other) noexcept
        : room(other.room), unset(other.unset) {}

    // The heap, for a vector whose samples made without a value (resize(n)) are left as the
    // memory holds them instead of zeroed: a long output its writer fills completely.
    static SampleAllocator leavingUnset() noexcept {
        SampleAllocator a;
        a.unset = true;
        return a;
    }

    // Long vectors start on a cache line: a copy or scaling pass over one then loads and
    // stores whole lines (4 % faster per pass over 400 KB, ours and the caller's alike).
    static constexpr std::size_t kLineAlignedBytes = std::size_t{16} << 10;
    static constexpr std::align_val_t kLine{64};

    T* allocate(std::size_t n) {
        if (room)
            // 16 bytes, as the heap gives: the wide loads of the sums need no other.
            return static_cast<T*>(room->take(n * sizeof(T), 16));
        if (!lineAligned(n)) return std::allocator<T>().allocate(n);
        if (n > std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>()))
            throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(n * sizeof(T), kLine));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (room) return;
        if (lineAligned(n))
            ::operator delete(p, kLine);
        else
            std::allocator<T>().deallocate(p, n);
    }
    static constexpr bool lineAligned(std::size_t n) noexcept {
        return n >= kLineAlignedBytes / sizeof(T);
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        if (unset)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U();
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    // A copy of a vector goes to the heap, zeroed as any.
    SampleAllocator select_on_container_copy_construction() const noexcept { return {}; }

    SampleRoom* room = nullptr;
    bool unset = false;
};

template <class T, class U>
bool operator==(const SampleAllocator<T>& a, const SampleAllocator<U>& b) noexcept {
    return a.room == b.room;
}

template <class T, class U>
bool operator!=(const SampleAllocator<T>& a, const SampleAllocator<U>& b) noexcept {
    return a.room != b.room;
}

// A vector of samples: float or std::complex<float>.
template <class T>
using Samples = std::vector<T, SampleAllocator<T>>;

}  // namespace pulsewave
