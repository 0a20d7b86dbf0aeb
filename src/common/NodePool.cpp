#include "common/NodePool.hpp"

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PULSEWAVE_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PULSEWAVE_POOL_OFF 1
#endif
#endif

namespace pulsewave::nodePool {

#ifdef PULSEWAVE_POOL_OFF

void* take(std::size_t bytes) { return ::operator new(bytes); }
void give(void* block, std::size_t) noexcept { ::operator delete(block); }
std::size_t keptBlocks() { return 0; }

#else

namespace {

struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    FreeBlock* head[kClasses] = {};
    std::uint32_t count[kClasses] = {};
};

// A thread's lists live on the heap: the module's thread-local block stays small enough for
// the static TLS the loader keeps for libraries loaded late, where reaching it is cheapest.
// The lists are freed by a thread-specific key's destructor as the thread ends (the main
// thread's stay until the process ends); blocks freed after that go straight back.
thread_local Lists* lists = nullptr;
thread_local bool gone = false;

void release(void* arg) {
    std::unique_ptr<Lists> l(static_cast<Lists*>(arg));
    gone = true;
    lists = nullptr;
    for (FreeBlock*& h : l->head)
        while (h) {
            FreeBlock* b = h;
            h = b->next;
            ::operator delete(b);
        }
}

// The key whose destructor frees an ending thread's lists; without one (the process ran out
// of keys) nothing is pooled.
struct EndKey {
    pthread_key_t key;
    bool made;
};

const EndKey& endKey() {
    static const EndKey end = [] {
        EndKey e{};
        e.made = pthread_key_create(&e.key, release) == 0;
        return e;
    }();
    return end;
}

// Class c holds blocks of (c + 1) * kGranule bytes.
std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGranule; }

// This thread's lists when blocks of class c are pooled, else null.
Lists* listsFor(std::size_t c) {
    if (c >= kClasses) return nullptr;
    if (Lists* l = lists) return l;
    if (gone) return nullptr;
    const EndKey& end = endKey();
    if (!end.made) return nullptr;
    // Not thrown from here: give() must not throw, and a thread without lists just goes
    // without the pool.
    std::unique_ptr<Lists> made(new (std::nothrow) Lists);
    if (!made || pthread_setspecific(end.key, made.get()) != 0) return nullptr;
    lists = made.release();
    return lists;
}

}  // namespace

void* take(std::size_t bytes) {
    const std::size_t c = classOf(bytes);
    Lists* l = listsFor(c);
    if (!l) return ::operator new(bytes);
    if (FreeBlock* b = l->head[c]) {
        l->head[c] = b->next;
        --l->count[c];
        return b;
    }
    // The whole class's size, so that the block serves any request of its class later.
    return ::operator new((c + 1) * kGranule);
}

void give(void* block, std::size_t bytes) noexcept {
    const std::size_t c = classOf(bytes);
    Lists* l = listsFor(c);
    if (!l || l->count[c] >= kKeptBytes / ((c + 1) * kGranule)) return ::operator delete(block);
    auto* b = static_cast<FreeBlock*>(block);
    b->next = l->head[c];
    l->head[c] = b;
    ++l->count[c];
}

std::size_t keptBlocks() {
    std::size_t n = 0;
    if (lists)
        for (std::uint32_t k : lists->count) n += k;
    return n;
}

#endif

}  // namespace pulsewave::nodePool
