#include "common/NodePool.hpp"

#include <pthread.h>

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PULSEWAVE_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PULSEWAVE_POOL_OFF 1
#endif
#endif

namespace pulsewave::nodePool {

namespace {

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that reaching it costs one thread-local lookup and no guard. The thread's
// blocks are freed by a thread-specific key's destructor as the thread ends; the main
// thread's stay until the process ends.
struct Lists {
    FreeBlock* head[kClasses];
    std::uint32_t count[kClasses];
    bool registered;
    bool gone;  // set as the thread ends: blocks freed later go straight back
};
thread_local Lists lists;

void release(void* arg) {
    auto& l = *static_cast<Lists*>(arg);
    l.gone = true;
    for (FreeBlock*& h : l.head)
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
#ifdef PULSEWAVE_POOL_OFF
    (void)c;
    return nullptr;
#else
    if (c >= kClasses) return nullptr;
    Lists& l = lists;
    if (l.gone) return nullptr;
    if (!l.registered) {
        const EndKey& end = endKey();
        if (!end.made || pthread_setspecific(end.key, &l) != 0) return nullptr;
        l.registered = true;
    }
    return &l;
#endif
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
    if (lists.gone) return 0;
    std::size_t n = 0;
    for (std::uint32_t k : lists.count) n += k;
    return n;
}

}  // namespace pulsewave::nodePool
