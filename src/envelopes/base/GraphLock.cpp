/*
 * Wraps one process-wide pthread read-write lock, turning a failed setup or acquisition into
 * std::runtime_error.
 */
#include "envelopes/base/GraphLock.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace pulsewave {

namespace {
void require(int rc, const char* what) {
    if (rc != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(rc));
}
}  // namespace

GraphLock::GraphLock() {
    pthread_rwlockattr_t attr;
    require(pthread_rwlockattr_init(&attr), "pthread_rwlockattr_init");
    // The plain writer-preferring kind of glibc still lets readers pass a waiting writer; only the
    // nonrecursive kind holds them back.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    // The result is checked only after the attributes are destroyed, so they are released even
    // when this throws.
    const int rc = pthread_rwlock_init(&rw, &attr);
    pthread_rwlockattr_destroy(&attr);
    require(rc, "pthread_rwlock_init");
}

GraphLock::~GraphLock() { pthread_rwlock_destroy(&rw); }

void GraphLock::lock() { require(pthread_rwlock_wrlock(&rw), "pthread_rwlock_wrlock"); }

bool GraphLock::try_lock() { return pthread_rwlock_trywrlock(&rw) == 0; }

void GraphLock::unlock() { pthread_rwlock_unlock(&rw); }

void GraphLock::lock_shared() { require(pthread_rwlock_rdlock(&rw), "pthread_rwlock_rdlock"); }

void GraphLock::unlock_shared() { pthread_rwlock_unlock(&rw); }

GraphLock& graphLock() {
    static GraphLock lock;
    return lock;
}

}  // namespace pulsewave
