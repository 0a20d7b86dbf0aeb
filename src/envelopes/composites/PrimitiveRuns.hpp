#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "envelopes/base/Envelope.hpp"
#include "envelopes/composites/SumParts.hpp"
#include "sampling/LookupPipeline.hpp"
#include "sampling/PlainRun.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

class PackedCopies;
class PollEvery;

// The plain runs of primitives along one sum: a child that is the primitive of the child
// before, at the same grid offset, gets the same cached shape without asking the cache,
// as the copies of a pulse repeated on the grid do. Lives for one accumulation, while the
// sum holds its children.
template <class T>
class PrimitiveRuns {
public:
    explicit PrimitiveRuns(WaveCache& wc) : wc(wc) {}

    // Fills `run` as env's plain run at `shift` does.
    void sample(const Envelope& env, double shift, PlainRun<T>& run);
    // The grid sample of the last run sample() filled.
    std::int64_t lastGridSample() const { return lastSample; }

    // Appends to `sum` the parts of children[from], children[from + 1], ... while each is the
    // primitive sampled last, bare, under one shift or under a shift and a product, at the
    // grid offset of its last run: the runs sample() and the product's scaleRun would give,
    // widening `span` as the sum does. Returns the first child not taken.
    std::size_t takeShifts(const std::shared_ptr<AbstractEnvelope>* children, std::size_t from,
                           std::size_t n, double shift, SumParts<T>& sum, PartsSpan& span,
                           PollEvery& poll);
    // The same for packed copies of the primitive sampled last.
    std::size_t takeCopies(const PackedCopies& copies, std::size_t from, double shift,
                           SumParts<T>& sum, PartsSpan& span, PollEvery& poll);

private:
    // Appends the run of children from `from` on whose shifted start and scale `next(i, at,
    // scale)` gives, while it returns true; returns the first child not taken.
    template <class Next>
    std::size_t takeRun(std::size_t from, std::size_t n, double shift, SumParts<T>& sum,
                        PartsSpan& span, PollEvery& poll, Next next);

    // Notes `run`, env's at `place`, as the one sampled last.
    void note(const Envelope& env, WaveCache::GridPlace place, const PlainRun<T>& run);
    // Samples the leaf sampled last at `shift`, which falls at another grid offset; true
    // when the run goes on with that shape (see the .cpp).
    bool resume(const Envelope& leaf, double shift, WaveCache::GridPlace place);

    // Children a run takes at a time.
    static constexpr std::size_t kRunBlock = 64;
    // found[j], for each placed child j at another offset key rs[j] than the child before it
    // (the first: than `offset`), as the cache's shape for it, or null where the leaf's run
    // there would be a shape of its own.
    void lookUpBlock(const Envelope& leaf, const std::int64_t* rs, std::size_t placed,
                     std::int64_t offset, const Samples<T>** found);
    // Asks ahead for the lookups of the children after child begin + j of a block (offset keys
    // rs, the first `placed` known) where the cache outgrows a core's caches.
    void lookAhead(const Envelope& leaf, const std::int64_t* rs, std::size_t placed,
                   std::size_t begin, std::size_t j);
    const void* slotOf(const Envelope& leaf, const std::int64_t* rs, std::size_t j);

    WaveCache& wc;
    LookupPipeline<T> ahead;
    // A run resume() made that the loop could not take: sample() hands it out.
    PlainRun<T> pending;
    const Envelope* pendingEnv = nullptr;
    double pendingShift = 0.0;
    WaveCache::GridPlace pendingPlace{};
    const Envelope* last = nullptr;
    std::int64_t lastOffset = 0;
    std::int64_t lastSample = 0;
    const Samples<T>* lastShape = nullptr;
    const Envelope* started = nullptr;
    double start = 0.0;
    PlainRun<T> scratch;  // a product's scaleRun works on it
};

extern template class PrimitiveRuns<float>;
extern template class PrimitiveRuns<std::complex<float>>;

}  // namespace pulsewave
