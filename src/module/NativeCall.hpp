#pragma once

#include "module/bindings.hpp"

#include <mutex>
#include <shared_mutex>

#include "common/Interrupt.hpp"
#include "envelopes/base/GraphLock.hpp"

namespace pulsewave {

// The interrupt check handed to the core: runs pending signal handlers with the GIL briefly
// held and raises what they raised (KeyboardInterrupt for Ctrl-C). Only the main thread
// runs handlers; elsewhere this returns at once.
inline void checkSignals() {
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// Runs `work` (which must not touch Python objects) without the GIL, interruptible, with the
// graph lock shared. The lock is taken only after the GIL is released, so no thread ever
// waits for it while holding the GIL.
template <class Work>
auto withoutGil(Work&& work) -> decltype(work()) {
    const InterruptScope scope(checkSignals);
    const py::gil_scoped_release release;
    const std::shared_lock<GraphLock> graph(graphLock());
    return work();
}

// Runs `change` (a sum growing) with the graph lock held exclusively and the GIL held. When
// the lock is busy, the GIL is released while waiting, so the walks holding the lock can
// still take the GIL for their signal checks.
template <class Change>
auto changingGraph(Change&& change) -> decltype(change()) {
    std::unique_lock<GraphLock> graph(graphLock(), std::try_to_lock);
    if (!graph.owns_lock()) {
        const py::gil_scoped_release release;
        graph.lock();
    }
    return change();
}

}  // namespace pulsewave
