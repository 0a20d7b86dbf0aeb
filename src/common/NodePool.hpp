#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace pulsewave {

// Small blocks freed on a thread, kept for that thread's next blocks of the same size class.
// Graphs of many small nodes are built and freed in bursts (a mixed train makes five nodes a
// pulse), and the general allocator's locks, bin searches and consolidation then cost more
// than building the nodes; how much more depends on what the process allocated before. Each
// thread keeps at most kKeptBytes a class; blocks come from operator new and go back to it
// beyond that, when the thread ends, or under AddressSanitizer (which must see every free).
namespace nodePool {
inline constexpr std::size_t kGranule = 16;
inline constexpr std::size_t kClasses = 32;  // blocks up to 512 bytes
inline constexpr std::size_t kKeptBytes = std::size_t{256} << 10;

void* take(std::size_t bytes);
void give(void* block, std::size_t bytes) noexcept;
// Blocks kept by this thread, for tests.
std::size_t keptBlocks();
}  // namespace nodePool

// The allocator of pooled nodes: stateless, so a node's control block holds no copy of it.
template <class T>
struct PoolAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "pooled blocks are new's");

    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(nodePool::take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { nodePool::give(p, n * sizeof(T)); }

    friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
    friend bool operator!=(const PoolAllocator&, const PoolAllocator&) { return false; }
};

// std::make_shared for nodes: the object and its counts in one pooled block.
template <class T, class... Args>
std::shared_ptr<T> makeNode(Args&&... args) {
    return std::allocate_shared<T>(PoolAllocator<T>{}, std::forward<Args>(args)...);
}

}  // namespace pulsewave
