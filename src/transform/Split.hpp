#pragma once

#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Distributes the pieces of `env` (a sum's children, or env itself) over the closed blocks
// [starts[i], ends[i]]: each piece goes to every block that contains it. A single block that
// covers env returns env itself; otherwise every block is an EnvSum, an empty one holds a
// zero-length Rect at its start, and all blocks are complex when env is. Blocks may come in
// any order and may overlap. Throws std::runtime_error when a block edge cuts a piece or a
// piece lies in no block, std::invalid_argument for a bound that is not finite.
std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends);

}  // namespace pulsewave
