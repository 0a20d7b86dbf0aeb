/*
 * Gives one job a large stack by running it on a single worker.
 */
#include "decode/WideStack.hpp"

#include "decode/WorkerThreads.hpp"

namespace pulsewave {

void runOnWideStack(const std::function<void()>& work) {
    runOnThreads(1, kWideStackBytes, [&work](std::size_t) { work(); });
}

}  // namespace pulsewave
