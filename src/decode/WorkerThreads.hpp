#pragma once

#include <cstddef>
#include <functional>

namespace pulsewave {

// Runs work(0) ... work(count - 1), each on a new thread with a stack of `stackBytes`, and
// waits for them. The calling thread keeps calling its own interrupt check meanwhile: when
// that throws, the workers stop at their next poll (they throw Interrupted) and the check's
// exception is rethrown here once all have ended. Otherwise the first thread's exception,
// in thread order, is rethrown.
void runOnThreads(std::size_t count, std::size_t stackBytes,
                  const std::function<void(std::size_t)>& work);

// As runOnThreads, with work(0) on the calling thread and only the others on new threads:
// one thread fewer to start per call, none for a count of one. The caller's check then also
// stops its own work; the workers stop at their next poll as above.
void runHereAndOnThreads(std::size_t count, std::size_t stackBytes,
                         const std::function<void(std::size_t)>& work);

}  // namespace pulsewave
