#include "transform/Split.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

#include "common/Interrupt.hpp"
#include "common/NodePool.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "envelopes/primitives/Rect.hpp"

namespace pulsewave {

namespace {

using Blocks = std::vector<std::shared_ptr<EnvSum>>;

// The messages of split are the module's documented texts, which callers match: they stay
// word for word as they are, odd grammar included.
[[noreturn]] void edgeInsidePiece() {
    throw std::runtime_error("Block can not cover the envelope! Block edge falls in env duration.");
}

[[noreturn]] void pieceInNoBlock() { throw std::runtime_error("There is env not in any block!"); }

// A NaN bound fails every comparison, so its block would silently accept or ignore anything.
void requireFinite(const std::vector<double>& bounds, const char* name) {
    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (!std::isfinite(bounds[i]))
            throw std::invalid_argument("Block bounds must be finite numbers: " +
                                        std::string(name) + "[" + std::to_string(i) + "] is " +
                                        (std::isnan(bounds[i]) ? "nan"
                                         : bounds[i] > 0       ? "inf"
                                                               : "-inf") +
                                        ".");
}

// The blocks in any order, overlapping or not, indexed so that one piece costs
// O((1 + blocks holding it) log blocks) instead of a test against every block.
class BlockIndex {
public:
    BlockIndex(const std::vector<double>& starts, const std::vector<double>& ends)
        : byStart(starts.size()) {
        std::iota(byStart.begin(), byStart.end(), std::size_t{0});
        // Blocks usually come sorted: then both orders are at hand without sorting.
        if (!std::is_sorted(starts.begin(), starts.end()))
            std::stable_sort(byStart.begin(), byStart.end(),
                             [&](std::size_t a, std::size_t b) { return starts[a] < starts[b]; });
        sortedStarts.reserve(byStart.size());
        for (const std::size_t i : byStart) sortedStarts.push_back(starts[i]);
        std::vector<double> sortedEnds = ends;
        if (!std::is_sorted(ends.begin(), ends.end()))
            std::sort(sortedEnds.begin(), sortedEnds.end());
        bounds.resize(2 * byStart.size());
        std::merge(sortedStarts.begin(), sortedStarts.end(), sortedEnds.begin(), sortedEnds.end(),
                   bounds.begin());
        while (leaves < byStart.size()) leaves *= 2;
        maxEnd.assign(2 * leaves, -HUGE_VAL);
        for (std::size_t k = 0; k < byStart.size(); ++k) maxEnd[leaves + k] = ends[byStart[k]];
        for (std::size_t node = leaves - 1; node > 0; --node)
            maxEnd[node] = std::max(maxEnd[2 * node], maxEnd[2 * node + 1]);
        for (std::size_t k = 0; k < byStart.size() && apart; ++k)
            apart = sortedStarts[k] <= maxEnd[leaves + k] &&
                    (k == 0 || maxEnd[leaves + k - 1] < sortedStarts[k]);
    }

    // Whether no two blocks share a point (each block in start order ends before the next).
    bool disjoint() const { return apart; }
    // The block indices in start order, ties in index order, and their starts in that order.
    const std::vector<std::size_t>& startOrder() const { return byStart; }
    const std::vector<double>& startsInOrder() const { return sortedStarts; }

    // A block containing [s, e] has no bound inside (s, e), so the piece is cut exactly when
    // any bound lies strictly between s and e.
    bool cuts(double s, double e) const {
        const auto next = std::upper_bound(bounds.begin(), bounds.end(), s);
        return next != bounds.end() && *next < e;
    }

    // Calls visit(i) for every block i with starts[i] <= s and e <= ends[i].
    template <class Visit>
    void forEachContaining(double s, double e, Visit&& visit) const {
        const auto prefix = static_cast<std::size_t>(
            std::upper_bound(sortedStarts.begin(), sortedStarts.end(), s) - sortedStarts.begin());
        descend(1, 0, leaves, prefix, e, visit);
    }

private:
    // Visits the leaves of `node` (covering [lo, hi)) below `prefix` whose end reaches e.
    template <class Visit>
    void descend(std::size_t node, std::size_t lo, std::size_t hi, std::size_t prefix, double e,
                 Visit& visit) const {
        if (lo >= prefix || !(maxEnd[node] >= e)) return;
        if (hi - lo == 1) {
            visit(byStart[lo]);
            return;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        descend(2 * node, lo, mid, prefix, e, visit);
        descend(2 * node + 1, mid, hi, prefix, e, visit);
    }

    std::vector<std::size_t> byStart;  // block indices ordered by start, ties in index order
    std::vector<double> sortedStarts;
    std::vector<double> bounds;  // every start and end, sorted
    std::size_t leaves = 1;
    std::vector<double>
        maxEnd;  // max-tree over the ends in start order, leaves at [leaves, 2 leaves)
    bool apart = true;
};

// Finds the blocks of each piece, with the same outcome as testing every block in turn: the
// edge error wins over "in no block". Pieces of a train come in time order, most in the block
// of the piece before: when no two blocks overlap, a piece inside that block is in it alone
// (and no edge can cut it), so the index is not asked.
class Placer {
public:
    Placer(const std::vector<double>& starts, const std::vector<double>& ends)
        : index(starts, ends), starts(starts), ends(ends), disjoint(index.disjoint()) {}

    // Calls add(i) for each block i that takes the piece.
    template <class Add>
    void operator()(const AbstractEnvelope& piece, Add add) {
        (*this)(piece.start(), piece.end(), add);
    }

    // Whether no two blocks share a point.
    bool blocksApart() const { return disjoint; }
    const std::vector<std::size_t>& startOrder() const { return index.startOrder(); }
    const std::vector<double>& startsInOrder() const { return index.startsInOrder(); }

    // The same for a piece spanning [s, e].
    template <class Add>
    void operator()(double s, double e, Add add) {
        if (std::isnan(s) || std::isnan(e)) pieceInNoBlock();
        if (disjoint && last < starts.size() && starts[last] <= s && e <= ends[last]) {
            add(last);
            return;
        }
        if (index.cuts(s, e)) edgeInsidePiece();
        std::size_t found = 0;
        index.forEachContaining(s, e, [&](std::size_t i) {
            add(i);
            last = i;
            ++found;
        });
        if (found == 0) pieceInNoBlock();
    }

private:
    const BlockIndex index;
    const std::vector<double>& starts;
    const std::vector<double>& ends;
    const bool disjoint;
    std::size_t last = ~std::size_t{0};
};

// A copy's span is its shift node's: the leaf's, plus the copy's shift.
struct CopySpans {
    const PackedCopies& copies;
    double leafStart;
    double leafEnd;
    double start(std::size_t k) const { return leafStart + copies.shift(k); }
    double end(std::size_t k) const { return leafEnd + copies.shift(k); }
};

// Copies in time order into blocks apart and in index order by start: block i takes copies
// runs[i] .. runs[i + 1] - 1, found by bisection. Empty when some copy would be in no block
// or cut by an edge, which the copy-by-copy placement then reports.
std::vector<std::size_t> runsOf(const CopySpans& spans, const std::vector<double>& starts,
                                const std::vector<double>& ends) {
    const std::size_t n = spans.copies.size();
    for (std::size_t k = 1; k < n; ++k)  // NaN fails too
        if (!(spans.copies.shift(k) >= spans.copies.shift(k - 1))) return {};
    if (n == 0 || std::isnan(spans.start(0)) || std::isnan(spans.end(0))) return {};
    // Spans grow with the shift, so each block's copies are those from the first starting in
    // it up to the first ending past it.
    std::vector<std::size_t> runs(starts.size() + 1, 0);
    std::size_t from = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t lo = from;
        std::size_t hi = n;
        while (lo < hi) {  // first copy ending past this block
            const std::size_t mid = lo + (hi - lo) / 2;
            if (spans.end(mid) <= ends[i])
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > from && spans.start(from) < starts[i]) return {};
        runs[i + 1] = from = lo;
    }
    if (from != n) return {};
    return runs;
}

// Packed copies in time order, in blocks apart: the runs of each block in start order (see
// runsOf), its copies then taken by block(i); `rank` gives each block's place in that order
// (empty: the blocks came in it). Else empty, and each copy is placed in turn.
std::vector<std::size_t> placeCopies(const PackedCopies& copies, Placer& place, Blocks& blocks,
                                     const std::vector<double>& starts,
                                     const std::vector<double>& ends,
                                     std::vector<std::size_t>& rank) {
    const CopySpans spans{copies, copies.leaf()->start(), copies.leaf()->end()};
    std::vector<std::size_t> runs;
    if (place.blocksApart() && std::is_sorted(starts.begin(), starts.end())) {
        runs = runsOf(spans, starts, ends);
    } else if (place.blocksApart()) {
        // Blocks apart in another order: the same runs, found in start order.
        const std::vector<std::size_t>& order = place.startOrder();
        std::vector<double> endsInOrder(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) endsInOrder[k] = ends[order[k]];
        runs = runsOf(spans, place.startsInOrder(), endsInOrder);
        if (!runs.empty()) {
            rank.resize(order.size());
            for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = k;
        }
    }
    if (!runs.empty()) return runs;
    std::vector<std::vector<std::size_t>> taken(blocks.size());
    PollEvery poll;
    for (std::size_t k = 0; k < copies.size(); ++k) {
        poll(1);
        place(spans.start(k), spans.end(k), [&](std::size_t i) { taken[i].push_back(k); });
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (!taken[i].empty()) blocks[i] = makeNode<EnvSum>(copies.subset(taken[i]));
    return {};
}

}  // namespace

SplitPlan::SplitPlan(const EnvPtr& env, const std::vector<double>& starts,
                     const std::vector<double>& ends)
    : env(env), starts(starts) {
    if (starts.size() != ends.size())
        throw std::runtime_error("starts and ends must have the same size.");
    requireFinite(starts, "starts");
    requireFinite(ends, "ends");
    const std::size_t n = starts.size();
    if (n == 1) {
        if (starts[0] > env->start() || env->end() > ends[0])
            throw std::runtime_error("Block can not cover the envelope!");
        made = {env};
        return;
    }

    Blocks blocks;
    blocks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) blocks.push_back(makeNode<EnvSum>());
    Placer place(starts, ends);
    const auto into = [&blocks, &place](const EnvPtr& piece) {
        place(*piece, [&](std::size_t i) { blocks[i]->iadd(piece); });
    };
    if (env->envType != EnvType::EnvSum) {
        into(env);
    } else if (const PackedCopies* packed = static_cast<const EnvSum&>(*env).children.copies()) {
        runs = placeCopies(*packed, place, blocks, starts, ends, rank);
        copies = packed;
    } else {
        for (const auto& piece : static_cast<const EnvSum&>(*env).children) {
            pollInterrupt();
            into(piece);
        }
    }
    complex = env->is_complex();
    if (!runs.empty()) return;
    made.reserve(n);
    for (std::size_t i = 0; i < n; ++i) made.push_back(finish(blocks[i], i));
}

EnvPtr SplitPlan::block(std::size_t i) const {
    if (runs.empty()) return made[i];
    const std::size_t r = rank.empty() ? i : rank[i];
    if (runs[r] == runs[r + 1]) return finish(makeNode<EnvSum>(), i);
    return finish(makeNode<EnvSum>(copies->slice(runs[r], runs[r + 1])), i);
}

EnvPtr SplitPlan::finish(const std::shared_ptr<EnvSum>& sum, std::size_t i) const {
    EnvPtr block = sum;
    // A silent marker keeps an empty block's extent at its start.
    if (sum->children.empty()) block->iadd(makeNode<Rect>(starts[i], 0.0, 0.0f));
    if (complex && !block->is_complex()) block = block->mulComplex({1.0f, 0.0f});
    return block;
}

std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends) {
    const SplitPlan plan(env, starts, ends);
    std::vector<EnvPtr> result;
    result.reserve(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) result.push_back(plan.block(i));
    return result;
}

}  // namespace pulsewave
