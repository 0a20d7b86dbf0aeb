#pragma once

#include <cstdint>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

class WaveCache;

// What one node visit is counted as, in samples: visiting a node (a lookup, a node of the
// sum's bookkeeping) takes about as long as adding a hundred samples, and a graph of empty
// shapes must not be free.
inline constexpr std::uint64_t kVisitWork = 128;

// The work of sampling `root` on the grid of `wc`: for every path from the root, the
// samples of the primitive or carrier it ends in, plus every sum's output length, plus
// kVisitWork per node visit. Counted bottom-up over the distinct nodes (cheap, whatever
// the number of paths), saturating at 2^64 - 1.
std::uint64_t samplingWork(const AbstractEnvelope& root, const WaveCache& wc);

// Throws std::invalid_argument, before anything is sampled, when samplingWork exceeds the
// cache's samplingBudget. The cache remembers the last root it measured, so decoding one
// schedule again costs no walk.
void requireWithinBudget(const EnvPtr& root, WaveCache& wc);

}  // namespace pulsewave
