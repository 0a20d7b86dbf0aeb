#include "envelopes/composites/PrimitiveRuns.hpp"

#include <algorithm>

#include "common/Interrupt.hpp"
#include "common/SameBits.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/PackedCopies.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

bool plainRun(const Envelope& env, WaveCache& wc, double shift, PlainRun<float>& run) {
    return env.plainRealRun(wc, shift, run);
}

bool plainRun(const Envelope& env, WaveCache& wc, double shift,
              PlainRun<std::complex<float>>& run) {
    return env.plainComplexRun(wc, shift, run);
}

// A real sum has no plain run of a complex product.
bool scaleByCopy(float&, std::complex<float>) { return false; }
bool scaleByCopy(std::complex<float>& scale, std::complex<float> factor) {
    scale = productScale(scale, factor);
    return true;
}

}  // namespace

template <class T>
void PrimitiveRuns<T>::sample(const Envelope& env, double shift, PlainRun<T>& run) {
    // Placed as the primitive places itself: the same start, offset key and grid time. A
    // train asks the same primitive for its start each time: it is asked once.
    if (&env != started) {
        start = env.start();
        started = &env;
    }
    if (&env == pendingEnv && sameBits(shift, pendingShift)) {
        // Sampled already by the run that stopped at it.
        pendingEnv = nullptr;
        run = std::move(pending);
        note(env, pendingPlace, run);
        return;
    }
    const auto place = wc.gridPlace(env.name, start + shift);
    if (&env == last && place.r == lastOffset) {
        lastSample = place.k;
        run.data = lastShape;
        run.scale = T(env.amp);
        run.t0 = static_cast<double>(place.k) * wc.resolution;
        run.owner.reset();
        run.factor = nullptr;
        run.factorOwner.reset();
        return;
    }
    run.known = {start + shift, place.k, place.r};
    plainRun(env, wc, shift, run);
    note(env, place, run);
}

template <class T>
void PrimitiveRuns<T>::note(const Envelope& env, WaveCache::GridPlace place,
                            const PlainRun<T>& run) {
    lastSample = place.k;
    // Only the cache's own shapes repeat: one made for a single request is not kept.
    last = run.owner ? nullptr : &env;
    lastOffset = place.r;
    lastShape = run.data;
}

// The leaf's run at another grid offset, as sample() makes it. A run the loop can carry on
// with is the cache's shape times the leaf's amplitude, alone; any other is kept for sample()
// to hand to the sum's general path.
template <class T>
bool PrimitiveRuns<T>::resume(const Envelope& leaf, double shift, WaveCache::GridPlace place) {
    pending = {};
    pending.known = {start + shift, place.k, place.r};
    plainRun(leaf, wc, shift, pending);
    const T amp = T(leaf.amp);
    if (!pending.owner && !pending.factor && sameBits(pending.scale, amp) &&
        pending.t0 == static_cast<double>(place.k) * wc.resolution) {
        note(leaf, place, pending);
        return true;
    }
    pendingEnv = &leaf;
    pendingShift = shift;
    pendingPlace = place;
    return false;
}

namespace {

// The parts of one run as takeRun appends them to a sum, with what the sum's noting (see
// SumParts::notedRun) and its span would find part by part.
template <class T>
struct RunAppender {
    SumParts<T>& sum;
    const double res;
    const std::int64_t k0;  // the sum's first grid sample
    bool byGrid;            // parts so far noted by their grid samples
    RunNotes notes;
    double lo;
    double hi;
    std::int64_t k;  // the grid sample of the last part
    const Samples<T>* shape = nullptr;
    double extent = 0.0;  // of the shape, in time

    static constexpr std::int64_t kExact = SumParts<T>::kGridExact;

    RunAppender(SumParts<T>& sum, double res, const PartsSpan& span, std::int64_t k)
        : sum(sum),
          res(res),
          k0(sum.firstGridSample()),
          byGrid(sum.notesByGrid() && k0 >= -kExact && k0 <= kExact),
          lo(span.start),
          hi(span.end),
          k(k) {}

    void setShape(const Samples<T>* data) {
        shape = data;
        extent = static_cast<double>(data->size()) * res;
        notes.size = std::max(notes.size, data->size());
    }

    void append(std::int64_t sample, T scale) {
        k = sample;
        const double t0 = static_cast<double>(k) * res;
        SumPart<T>& part = sum.parts.emplace_back();
        part.data = shape;
        part.t0 = t0;
        part.scale = scale;
        setFactor(part, nullptr);
        if (byGrid && k >= k0 && k <= kExact) {
            const auto atGrid = static_cast<std::size_t>(k - k0);
            part.at = static_cast<std::uint32_t>(atGrid);
            if (notes.count == 0) notes.first = notes.last = atGrid;
            notes.fit = notes.fit && atGrid <= UINT32_MAX;
            notes.end = std::max(notes.end, atGrid + shape->size());
            notes.inOrder = notes.inOrder && atGrid >= notes.last;
            notes.last = atGrid;
            ++notes.count;
        } else {
            byGrid = false;  // the sum notes the rest
        }
        const double e = extent + t0;
        if (t0 < lo) lo = t0;
        if (e > hi) hi = e;
    }

    // Appends m > 0 parts at samples ks when all are at `offset` (rs) and noted by the grid;
    // false, appending none, otherwise. The span and notes then follow from the first, last,
    // least and greatest samples: each part's t0 and end rise with its sample (the resolution
    // is positive), so nothing is carried from part to part.
    bool appendBlock(const std::int64_t* ks, const std::int64_t* rs, const T* scales, std::size_t m,
                     std::int64_t offset) {
        if (!byGrid) return false;
        std::int64_t least = ks[0];
        std::int64_t greatest = ks[0];
        bool same = true;
        bool ordered = true;
        for (std::size_t j = 0; j < m; ++j) {
            same = same && rs[j] == offset;
            ordered = ordered && (j == 0 || ks[j] >= ks[j - 1]);
            least = std::min(least, ks[j]);
            greatest = std::max(greatest, ks[j]);
        }
        if (!same || least < k0 || greatest > kExact) return false;
        const std::size_t base = sum.parts.size();
        sum.parts.resize(base + m);
        SumPart<T>* parts = sum.parts.data() + base;
        for (std::size_t j = 0; j < m; ++j) {
            parts[j].data = shape;
            parts[j].t0 = static_cast<double>(ks[j]) * res;
            parts[j].scale = scales[j];
            setFactor(parts[j], nullptr);
            parts[j].at = static_cast<std::uint32_t>(ks[j] - k0);
        }
        const auto firstAt = static_cast<std::size_t>(ks[0] - k0);
        const auto greatestAt = static_cast<std::size_t>(greatest - k0);
        if (notes.count == 0) notes.first = notes.last = firstAt;
        notes.fit = notes.fit && greatestAt <= UINT32_MAX;
        notes.end = std::max(notes.end, greatestAt + shape->size());
        notes.inOrder = notes.inOrder && ordered && firstAt >= notes.last;
        notes.last = static_cast<std::size_t>(ks[m - 1] - k0);
        notes.count += m;
        lo = std::min(lo, static_cast<double>(least) * res);
        hi = std::max(hi, extent + static_cast<double>(greatest) * res);
        k = ks[m - 1];
        return true;
    }

    void finish(PartsSpan& span) {
        span.start = lo;
        span.end = hi;
        sum.notedRun(notes);
    }
};

}  // namespace

// One pass does what sample() and the sum would do part by part.
template <class T>
template <class Next>
std::size_t PrimitiveRuns<T>::takeRun(std::size_t from, std::size_t n, double shift,
                                      SumParts<T>& sum, PartsSpan& span, PollEvery& poll,
                                      Next next) {
    if (!last || from >= n) return from;
    const Envelope& leaf = *last;
    const double leafStart = start;
    const T amp = T(leaf.amp);
    RunAppender<T> run(sum, wc.resolution, span, lastSample);
    run.setShape(lastShape);
    std::int64_t offset = lastOffset;
    // Children go a block at a time: their starts first, then their grid places together
    // (in lanes where the CPU has them), then their parts. `poll` hears of each block, one
    // unit a child (its samples are counted where they are added): its count lives in memory,
    // and a store and reload of it per child would chain each child to the one before.
    constexpr std::size_t kBlock = kRunBlock;
    double ats[kBlock];
    T scales[kBlock];
    std::int64_t ks[kBlock];
    std::int64_t rs[kBlock];
    const Samples<T>* found[kBlock];
    std::size_t i = from;
    for (bool more = true; more && i < n;) {
        const std::size_t begin = i;
        const std::size_t limit = std::min(n - begin, kBlock);
        std::size_t m = 0;
        for (; m < limit; ++m) {
            double at = shift;
            T scale = amp;
            if (!next(begin + m, at, scale)) {
                more = false;
                break;
            }
            ats[m] = at;
            scales[m] = scale;
        }
        // Places that need gridPlace's checks are made one by one below, in order, so that
        // an error comes where it would have.
        const std::size_t placed = wc.gridPlaces(leafStart, ats, m, ks, rs);
        if (m == 0 || placed < m || !run.appendBlock(ks, rs, scales, m, offset)) {
            // The placed children's lookups together, where the leaf's runs are its cached
            // shapes: found[j] for each child at another offset than the one before it.
            const bool together = placed > 0 && leaf.cacheable && leaf.plainRunsCached();
            if (together) lookUpBlock(leaf, rs, placed, offset, found);
            // Asked each block: a train of new shapes grows the cache as it goes.
            const bool spills = !together && wc.shapes<T>().spillsCaches();
            for (std::size_t j = 0; j < m; ++j) {
                if (spills) lookAhead(leaf, rs, placed, begin, j);
                WaveCache::GridPlace place{ks[j], rs[j]};
                if (j >= placed) place = wc.gridPlace(leaf.name, leafStart + ats[j]);
                if (place.r != offset) {
                    // The same leaf at another grid offset (a train off the grid): its shape is
                    // looked up here instead of through the sum's general path.
                    if (together && j < placed && found[j]) {
                        lastSample = place.k;
                        lastOffset = place.r;
                        lastShape = found[j];
                    } else if (!resume(leaf, ats[j], place)) {
                        more = false;
                        m = j;
                        break;
                    }
                    run.setShape(lastShape);
                    offset = lastOffset;
                }
                run.append(place.k, scales[j]);
            }
        }
        i = begin + m;
        poll(m);
    }
    lastSample = run.k;
    run.finish(span);
    return i;
}

// One lookup per change of offset, as the loop makes them, starting from `offset`.
template <class T>
void PrimitiveRuns<T>::lookUpBlock(const Envelope& leaf, const std::int64_t* rs, std::size_t placed,
                                   std::int64_t offset, const Samples<T>** found) {
    // Zeroed: GCC 12 takes the arrays for unset otherwise.
    std::int64_t keys[kRunBlock] = {};
    std::size_t child[kRunBlock] = {};
    std::size_t n = 0;
    for (std::size_t j = 0; j < placed; ++j) {
        if (rs[j] == offset) continue;
        offset = rs[j];
        keys[n] = offset;
        child[n++] = j;
    }
    if (n == 0) return;
    const std::shared_ptr<Samples<T>>* entries[kRunBlock] = {};
    leaf.cachedRun<T>(wc, keys, n, entries);
    for (std::size_t q = 0; q < n; ++q) found[child[q]] = entries[q] ? entries[q]->get() : nullptr;
}

// A train off the grid through a large cache otherwise waits on each lookup's slot, node and
// shape in turn (see LookupPipeline). Within a block, where the offset keys are known; the
// lookups are numbered by child.
template <class T>
void PrimitiveRuns<T>::lookAhead(const Envelope& leaf, const std::int64_t* rs, std::size_t placed,
                                 std::size_t begin, std::size_t j) {
    constexpr std::size_t kAhead = LookupPipeline<T>::kSlotAhead;
    if (j == 0)
        for (std::size_t a = 0; a < kAhead && a < placed; ++a)
            ahead.slot(begin + a, slotOf(leaf, rs, a));
    if (j + kAhead < placed) ahead.slot(begin + j + kAhead, slotOf(leaf, rs, j + kAhead));
    ahead.step(begin + j);
}

template <class T>
const void* PrimitiveRuns<T>::slotOf(const Envelope& leaf, const std::int64_t* rs, std::size_t j) {
    // Only where the offset changes: children at the offset before take its shape as it is.
    if (j > 0 && rs[j] == rs[j - 1]) return nullptr;
    return leaf.prefetchShapeAt<T>(wc, rs[j]);
}

template <class T>
std::size_t PrimitiveRuns<T>::takeShifts(const std::shared_ptr<AbstractEnvelope>* children,
                                         std::size_t from, std::size_t n, double shift,
                                         SumParts<T>& sum, PartsSpan& span, PollEvery& poll) {
    const Envelope* const leaf = last;
    // Children lie apart in memory: the one a few ahead is fetched meanwhile.
    constexpr std::size_t kAhead = 8;
    return takeRun(from, n, shift, sum, span, poll, [&](std::size_t i, double& at, T& scale) {
        if (i + kAhead < n) __builtin_prefetch(children[i + kAhead].get());
        const AbstractEnvelope* child = children[i].get();
        if (child->envType == EnvType::EnvShift) {
            // As EnvShift::shiftedPrimitive adds its shift.
            const auto& s = static_cast<const EnvShift&>(*child);
            if (s.child.get() != leaf) return false;
            at = at + s.dt;
            return true;
        }
        if (child == leaf) return true;
        if (child->envType != EnvType::EnvProd) return false;
        const AbstractEnvelope* product = nullptr;
        if (child->scaledPrimitive(at, product) != leaf) return false;
        scratch.scale = scale;
        if (!product->scaleRun(scratch)) return false;
        scale = scratch.scale;
        return true;
    });
}

// Copy i is its shift node under its product (see PackedCopies): the product's scaleRun is
// productScale by the copy's factor.
template <class T>
std::size_t PrimitiveRuns<T>::takeCopies(const PackedCopies& copies, std::size_t from, double shift,
                                         SumParts<T>& sum, PartsSpan& span, PollEvery& poll) {
    if (copies.leaf().get() != last) return from;
    const std::size_t n = copies.size();
    switch (copies.scaling()) {
        case PackedCopies::Scale::None:
            return takeRun(from, n, shift, sum, span, poll, [&](std::size_t i, double& at, T&) {
                at = at + copies.shift(i);
                return true;
            });
        case PackedCopies::Scale::Real:
            return takeRun(from, n, shift, sum, span, poll,
                           [&](std::size_t i, double& at, T& scale) {
                               at = at + copies.shift(i);
                               scale = productScale(scale, copies.realFactor(i));
                               return true;
                           });
        case PackedCopies::Scale::Complex:
            return takeRun(from, n, shift, sum, span, poll,
                           [&](std::size_t i, double& at, T& scale) {
                               at = at + copies.shift(i);
                               return scaleByCopy(scale, copies.complexFactor(i));
                           });
    }
    return from;
}

template class PrimitiveRuns<float>;
template class PrimitiveRuns<std::complex<float>>;

}  // namespace pulsewave
