#include "decode/SamplingWork.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/Interrupt.hpp"
#include "envelopes/base/GraphFold.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "sampling/SampleLimits.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return a > kSaturated - b ? kSaturated : a + b;
}

// Samples of a run over `span` time units: a primitive's n + 2. Runs that sampling refuses
// anyway (not finite, negative, beyond kMaxSamples) count nothing here, so that its own
// error is the one reported.
std::uint64_t samplesOver(double span, double resolution) {
    const double n = std::floor(span / resolution + 0.5) + 2.0;
    if (!(n >= 0.0 && n <= static_cast<double>(kMaxSamples))) return 0;
    return static_cast<std::uint64_t>(n);
}

struct Cost {
    double start;
    double end;
    std::uint64_t work;
};

// A sum's cost so far, widened by its next child's.
void widen(Cost& c, const Cost& child) {
    c.start = std::min(c.start, child.start);
    c.end = std::max(c.end, child.end);
    c.work = add(c.work, child.work);
}

// A sum's own work over its children's: adding them into its extent.
Cost summed(Cost c, double res) {
    c.work = add(add(c.work, samplesOver(c.end - c.start, res)), kVisitWork);
    return c;
}

// The fold below over a sum of packed copies, without walking each copy's chain: copy i
// costs the leaf's cost moved by its shift node, plus a visit of that node and of its
// product if it has one; the sum combines them in order.
template <class Visit>
Cost packedCost(const PackedCopies& copies, double res, Visit& visit) {
    if (copies.size() == 0) return Cost{0.0, 0.0, kVisitWork};
    const Cost leaf = foldGraph<Cost>(*copies.leaf(), visit);
    const std::uint64_t chain = copies.scaling() == PackedCopies::Scale::None ? 1 : 2;
    Cost copy{0.0, 0.0, add(leaf.work, chain * kVisitWork)};
    Cost c{};
    PollEvery poll;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        poll(1);
        copy.start = leaf.start + copies.shift(i);
        copy.end = leaf.end + copies.shift(i);
        if (i == 0)
            c = copy;
        else
            widen(c, copy);
    }
    return summed(c, res);
}

}  // namespace

std::uint64_t samplingWork(const AbstractEnvelope& root, const WaveCache& wc) {
    const double res = wc.resolution;
    const auto visit = [res](const AbstractEnvelope& node, const std::vector<Cost>& k) {
        switch (node.envType) {
            case EnvType::EnvSum: {
                if (k.empty()) return Cost{0.0, 0.0, kVisitWork};
                Cost c = k.front();
                for (std::size_t i = 1; i < k.size(); ++i) widen(c, k[i]);
                return summed(c, res);
            }
            case EnvType::EnvShift: {
                const double dt = static_cast<const EnvShift&>(node).dt;
                const Cost& c = k.front();
                return Cost{c.start + dt, c.end + dt, add(c.work, kVisitWork)};
            }
            case EnvType::EnvProd:
                return Cost{k.front().start, k.front().end, add(k.front().work, kVisitWork)};
            case EnvType::EnvMix: {
                // The child's and the carrier's work.
                std::uint64_t work = kVisitWork;
                for (const Cost& c : k) work = add(work, c.work);
                return Cost{k[0].start, k[0].end, work};
            }
            default:
                return Cost{node.start(), node.end(),
                            add(samplesOver(node.duration(), res), kVisitWork)};
        }
    };
    if (root.envType == EnvType::EnvSum)
        if (const PackedCopies* copies = static_cast<const EnvSum&>(root).children.copies())
            return packedCost(*copies, res, visit).work;
    return foldGraph<Cost>(root, visit).work;
}

namespace {
// Nodes never change, except that a sum grows: its child count tells whether it did.
std::size_t sizeOf(const AbstractEnvelope& root) {
    return root.envType == EnvType::EnvSum ? static_cast<const EnvSum&>(root).children.size() : 0;
}
}  // namespace

void requireWithinBudget(const EnvPtr& root, WaveCache& wc) {
    const std::size_t size = sizeOf(*root);
    std::uint64_t work = 0;
    {
        const auto held = wc.lock();
        const auto& last = wc.lastMeasured;
        if (last.node.lock() == root && last.size == size) work = last.work;
    }
    // Measured without the lock: other threads keep sampling meanwhile.
    if (work == 0) {
        work = samplingWork(*root, wc);
        const auto held = wc.lock();
        wc.lastMeasured = {root, size, work};
    }
    if (work <= wc.samplingBudget) return;
    std::ostringstream os;
    os << "Sampling this envelope would take about ";
    if (work == kSaturated)
        os << "more than " << kSaturated - 1;
    else
        os << work;
    os << " units of work (samples computed, scaled or added along all paths of its graph, "
       << kVisitWork << " per node visited), more than the sampling budget of " << wc.samplingBudget
       << " of this WaveCache. Shared sub-envelopes are sampled once per path. If you mean it, "
          "raise the budget: wc.sampling_budget = "
       << (work == kSaturated ? kSaturated : work) << ".";
    throw std::invalid_argument(os.str());
}

}  // namespace pulsewave
