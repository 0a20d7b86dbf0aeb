#pragma once

#include <pthread.h>

namespace pulsewave {

// Sums are the only nodes that change once built: `+=`, and `+`, which appends in place to
// a child list its left operand shares. A walk of a graph that may run beside such a change
// (sampling, writing, printing, transforming on another thread) holds this lock shared; a
// change holds it exclusively, so a walk sees every sum before or after an append, never
// half-way. One lock for all graphs, since graphs share their nodes.
//
// A waiting change goes before new walks, or walks that keep overlapping on other threads
// would starve it; so a thread must never take the lock shared twice.
class GraphLock {
public:
    GraphLock();
    ~GraphLock();
    GraphLock(const GraphLock&) = delete;
    GraphLock& operator=(const GraphLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t rw;
};

GraphLock& graphLock();

}  // namespace pulsewave
