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

// One pass does what sample(), the sum's noting (see SumParts::notedRun) and its span would
// do part by part, its state in locals.
template <class T>
template <class Next>
std::size_t PrimitiveRuns<T>::takeRun(std::size_t from, std::size_t n, double shift,
                                      SumParts<T>& sum, PartsSpan& span, PollEvery& poll,
                                      Next next) {
    if (!last || from >= n) return from;
    const Envelope& leaf = *last;
    const Samples<T>* shape = lastShape;
    std::int64_t offset = lastOffset;
    std::size_t size = shape->size();
    const double res = wc.resolution;
    double extent = static_cast<double>(size) * res;
    const double leafStart = start;
    const T amp = T(leaf.amp);
    constexpr std::int64_t kExact = SumParts<T>::kGridExact;
    const std::int64_t k0 = sum.firstGridSample();
    bool byGrid = sum.notesByGrid() && k0 >= -kExact && k0 <= kExact;
    RunNotes notes;
    notes.size = size;
    double lo = span.start;
    double hi = span.end;
    std::int64_t k = lastSample;
    // Children go a block at a time and `poll` hears of them after each, one unit a child (its
    // samples are counted where they are added): its count lives in memory, and a store and
    // reload of it per child would chain each child to the one before.
    constexpr std::size_t kPollBlock = 64;
    std::size_t i = from;
    for (bool more = true; more && i < n;) {
        const std::size_t begin = i;
        const std::size_t stop = std::min(n, i + kPollBlock);
        for (; i < stop; ++i) {
            double at = shift;
            T scale = amp;
            if (!next(i, at, scale)) {
                more = false;
                break;
            }
            const auto place = wc.gridPlace(leaf.name, leafStart + at);
            if (place.r != offset) {
                // The same leaf at another grid offset (a train off the grid): its shape is
                // looked up here instead of through the sum's general path.
                if (!resume(leaf, at, place)) {
                    more = false;
                    break;
                }
                shape = lastShape;
                offset = lastOffset;
                size = shape->size();
                extent = static_cast<double>(size) * res;
                notes.size = std::max(notes.size, size);
            }
            k = place.k;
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
                notes.end = std::max(notes.end, atGrid + size);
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
        poll(i - begin);
    }
    lastSample = k;
    span.start = lo;
    span.end = hi;
    sum.notedRun(notes);
    return i;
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
