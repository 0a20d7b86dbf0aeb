#pragma once

#include <cstddef>
#include <functional>

namespace pulsewave {

// Sampling recurses once per level of the graph. Graphs deeper than this are sampled on a
// thread of their own, since the caller's thread may have a small stack (a Python thread
// made after threading.stack_size(64 KiB), say).
inline constexpr std::size_t kShallowDepth = 24;
// That thread's stack: far more than the deepest graph (AbstractEnvelope::kMaxDepth levels)
// needs; only the pages touched are ever committed.
inline constexpr std::size_t kWideStackBytes = std::size_t{16} << 20;

// Runs `work` on a new thread with a stack of kWideStackBytes, waits for it and rethrows
// here whatever it threw. The calling thread only waits meanwhile, polling its interrupt check.
void runOnWideStack(const std::function<void()>& work);

}  // namespace pulsewave
