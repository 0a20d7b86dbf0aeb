#include "common/NodePool.hpp"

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

struct Lists {
    FreeBlock* head[kClasses] = {};
    std::uint32_t count[kClasses] = {};
    ~Lists();
};

// Set once this thread's lists are gone: blocks freed later in its exit go straight back.
thread_local bool listsGone = false;
thread_local Lists lists;

Lists::~Lists() {
    listsGone = true;
    for (FreeBlock*& h : head)
        while (h) {
            FreeBlock* b = h;
            h = b->next;
            ::operator delete(b);
        }
}

// Class c holds blocks of (c + 1) * kGranule bytes.
std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGranule; }

bool pooled(std::size_t c) {
#ifdef PULSEWAVE_POOL_OFF
    (void)c;
    return false;
#else
    return c < kClasses && !listsGone;
#endif
}

}  // namespace

void* take(std::size_t bytes) {
    const std::size_t c = classOf(bytes);
    if (!pooled(c)) return ::operator new(bytes);
    Lists& l = lists;
    if (FreeBlock* b = l.head[c]) {
        l.head[c] = b->next;
        --l.count[c];
        return b;
    }
    // The whole class's size, so that the block serves any request of its class later.
    return ::operator new((c + 1) * kGranule);
}

void give(void* block, std::size_t bytes) noexcept {
    const std::size_t c = classOf(bytes);
    if (!pooled(c)) return ::operator delete(block);
    Lists& l = lists;
    if (l.count[c] >= kKeptBytes / ((c + 1) * kGranule)) return ::operator delete(block);
    auto* b = static_cast<FreeBlock*>(block);
    b->next = l.head[c];
    l.head[c] = b;
    ++l.count[c];
}

std::size_t keptBlocks() {
    if (listsGone) return 0;
    std::size_t n = 0;
    for (std::uint32_t k : lists.count) n += k;
    return n;
}

}  // namespace pulsewave::nodePool
