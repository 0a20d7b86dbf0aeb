#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

class EnvSum;
class PackedCopies;

// Distributes the pieces of `env` (a sum's children, or env itself) over the closed blocks
// [starts[i], ends[i]]: each piece goes to every block that contains it. A single block that
// covers env returns env itself; otherwise every block is an EnvSum, an empty one holds a
// zero-length Rect at its start, and all blocks are complex when env is. Blocks may come in
// any order and may overlap. Throws std::runtime_error when a block edge cuts a piece or a
// piece lies in no block, std::invalid_argument for a bound that is not finite.
std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends);

// split in two steps. Making the plan checks what split checks, with its errors, and places
// every piece; block(i) then gives split's block i, on any thread. The runs of a train's
// packed copies are only found by the plan: each block takes its copies itself.
class SplitPlan {
public:
    SplitPlan(const EnvPtr& env, const std::vector<double>& starts,
              const std::vector<double>& ends);
    std::size_t size() const { return starts.size(); }
    EnvPtr block(std::size_t i) const;

private:
    EnvPtr finish(const std::shared_ptr<EnvSum>& sum, std::size_t i) const;

    EnvPtr env;  // holds `copies`
    std::vector<double> starts;
    bool complex = false;
    std::vector<EnvPtr> made;  // the blocks, unless runs are kept
    const PackedCopies* copies = nullptr;
    // Block i takes copies runs[r] .. runs[r + 1] - 1, r = rank[i] (i where rank is empty).
    std::vector<std::size_t> runs;
    std::vector<std::size_t> rank;
};

}  // namespace pulsewave
