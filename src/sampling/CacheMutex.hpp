#pragma once

#include <pthread.h>

namespace pulsewave {

// The cache's lock. Its critical sections are a few hash-map steps, so a thread that finds
// it taken spins briefly before sleeping (glibc's adaptive mutex): sleeping and waking on
// every contended lookup made two threads slower than one.
class CacheMutex {
public:
    CacheMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
#ifdef PTHREAD_MUTEX_ADAPTIVE_NP
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
        pthread_mutex_init(&m, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~CacheMutex() { pthread_mutex_destroy(&m); }
    CacheMutex(const CacheMutex&) = delete;
    CacheMutex& operator=(const CacheMutex&) = delete;

    void lock() { pthread_mutex_lock(&m); }
    bool try_lock() { return pthread_mutex_trylock(&m) == 0; }
    void unlock() { pthread_mutex_unlock(&m); }
    // For waiting on a pthread condition with this lock.
    pthread_mutex_t* native() { return &m; }

private:
    pthread_mutex_t m;
};

}  // namespace pulsewave
