#include "envelopes/composites/EnvSum.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "common/Constants.hpp"
#include "common/Interrupt.hpp"
#include "common/NodePool.hpp"
#include "envelopes/base/GraphFold.hpp"
#include "envelopes/base/ReprText.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/PrimitiveRuns.hpp"
#include "envelopes/composites/SumParts.hpp"
#include "sampling/LookupPipeline.hpp"
#include "sampling/WaveCache.hpp"
#include "transform/Rebuild.hpp"

namespace pulsewave {

EnvSum::EnvSum() = default;

EnvSum::EnvSum(std::shared_ptr<const PackedCopies> copies) : children(std::move(copies)) {
    updateDepth();
}

EnvSum::EnvSum(const Record& r) : children(static_cast<std::size_t>(r.count)) {}

namespace {
constexpr const char* kNoChildren = "EnvSum has no children: it has no extent and no samples.";
}  // namespace

void EnvSum::requireChildren() const {
    if (children.empty()) throw std::runtime_error(kNoChildren);
}

namespace {

using Summary = EnvSum::Summary;

// A sum's summary so far, widened by its next child's.
void widen(Summary& s, const Summary& child) {
    s.complex = s.complex || child.complex;
    s.extentKnown = s.extentKnown && child.extentKnown;
    s.start = std::min(s.start, child.start);
    s.end = std::max(s.end, child.end);
}

// One node's summary from its links' (in link order), as its own start(), end() and
// is_complex() give them; a sum combines its children in order with std::min / std::max.
Summary summaryOf(const AbstractEnvelope& node, const std::vector<Summary>& k) {
    switch (node.envType) {
        case EnvType::EnvSum: {
            Summary s;
            if (k.empty()) return s;  // no extent
            s = k.front();
            for (std::size_t i = 1; i < k.size(); ++i) widen(s, k[i]);
            return s;
        }
        case EnvType::EnvShift: {
            const double dt = static_cast<const EnvShift&>(node).dt;
            Summary s = k.front();
            s.start += dt;
            s.end += dt;
            return s;
        }
        case EnvType::EnvProd:
        case EnvType::EnvMix: {
            Summary s = k.front();
            s.complex = s.complex || node.envType == EnvType::EnvMix || !isRealProduct(node);
            return s;
        }
        default:
            return Summary{node.is_complex(), true, node.start(), node.end()};
    }
}

// summaryOf folded over packed copies without walking each copy's chain: copy i's summary is
// the leaf's, moved by its shift node and kept by its product (made complex by a complex
// one), combined in order as the sum combines its children.
Summary packedSummary(const PackedCopies& copies) {
    Summary s;
    if (copies.size() == 0) return s;
    Summary copy = foldGraph<Summary>(*copies.leaf(), summaryOf);
    copy.complex = copy.complex || copies.scaling() == PackedCopies::Scale::Complex;
    const double start = copy.start;
    const double end = copy.end;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        copy.start = start + copies.shift(i);
        copy.end = end + copies.shift(i);
        if (i == 0)
            s = copy;
        else
            widen(s, copy);
    }
    return s;
}

}  // namespace

// Computed on first use, over the whole graph below (each node held by several parents
// once: nested sums read from bytes may share sub-graphs along many paths), then kept up
// to date as children are appended.
// Threads walking the same graph may ask at once; the fold asks nested sums in turn. It is
// not interruptible: the interrupt check takes the GIL, which a thread waiting here may hold.
const EnvSum::Summary& EnvSum::summarised() const {
    // Every decode asks its sums for their extent: once filled, that takes no shared lock.
    if (summaryReady.load(std::memory_order_acquire)) return *summary;
    static std::recursive_mutex filling;
    const std::lock_guard<std::recursive_mutex> lock(filling);
    const InterruptScope uninterrupted(nullptr);
    if (!summary) {
        const PackedCopies* copies = children.copies();
        summary = copies ? packedSummary(*copies) : foldGraph<Summary>(*this, summaryOf);
    }
    summaryReady.store(true, std::memory_order_release);
    return *summary;
}

void EnvSum::presetSummary(const Summary& known) {
    summary = known;
    summaryReady.store(true, std::memory_order_release);
}

double EnvSum::start() const {
    requireChildren();
    const Summary& s = summarised();
    if (!s.extentKnown) throw std::runtime_error(kNoChildren);
    return s.start;
}

double EnvSum::end() const {
    requireChildren();
    const Summary& s = summarised();
    if (!s.extentKnown) throw std::runtime_error(kNoChildren);
    return s.end;
}

bool EnvSum::is_complex() const { return summarised().complex; }

std::string EnvSum::repr() const { return reprText(*this); }

void EnvSum::updateDepth() {
    nodeDepth = 1;
    summaryReady.store(false, std::memory_order_relaxed);
    summary.reset();
    if (const PackedCopies* copies = children.copies()) {
        if (copies->linkDepth() >= nodeDepth) setDepthAbove(copies->linkDepth());
        return;
    }
    for (const auto& c : children)
        if (c) raiseDepthFor(*c);
}

void EnvSum::raiseDepthFor(const AbstractEnvelope& child) {
    if (child.depth() >= nodeDepth) setDepthAbove(child.depth());
}

// An appended child widens a summary already computed, as the fold would have.
void EnvSum::note(const EnvPtr& child, bool first) {
    if (!summary) return;
    Summary c;
    if (child->envType == EnvType::EnvSum) {
        const auto& sum = static_cast<const EnvSum&>(*child);
        c = sum.children.empty() ? Summary{} : sum.summarised();
    } else {
        c = foldGraph<Summary>(*child, summaryOf);
    }
    summary = first ? c : summaryOf(*this, {*summary, c});
}

// Children of a sum operand are spliced in, so operator-built sums stay flat.
void EnvSum::append(const EnvPtr& other) {
    if (other->envType != EnvType::EnvSum) {
        appendChild(other);
        return;
    }
    const ChildList& more = static_cast<const EnvSum&>(*other).children;
    for (const auto& c : more) raiseDepthFor(*c);
    const std::size_t before = children.size();
    children.append(more.begin(), more.end());  // safe for `s += s`
    for (std::size_t i = before; i < children.size(); ++i) note(children[i], i == 0);
}

void EnvSum::appendChild(EnvPtr child) {
    raiseDepthFor(*child);
    note(child, children.empty());
    children.push_back(std::move(child));
}

// The new sum shares this sum's list when this sum is its tip: repeated addition appends.
EnvPtr EnvSum::add(const EnvPtr& other) {
    auto sum = makeNode<EnvSum>();
    sum->children = children.extensible();
    sum->nodeDepth = nodeDepth;
    sum->summary = summary;
    sum->append(other);
    return sum;
}

EnvPtr EnvSum::iadd(const EnvPtr& other) {
    append(other);
    return shared_from_this();
}

// Nested sums (read from bytes) may share sub-graphs: each distinct node is done once.
// A shift also passes through products, which keep shifts below them.
template <class Op>
EnvPtr EnvSum::distribute(bool throughProducts, Op op) {
    const Rebuild each({throughProducts, false},
                       [&op](const EnvPtr& leaf, Rebuild::Built& out) { out.push_back(op(leaf)); });
    return each.single(shared_from_this());
}

// Packed copies stay packed: each copy's new chain is computed, not built.
EnvPtr EnvSum::mulComplex(std::complex<float> c) {
    if (const PackedCopies* copies = children.copies())
        if (auto scaled = copies->scaled(c)) return makeNode<EnvSum>(std::move(scaled));
    return distribute(false, [c](const EnvPtr& child) { return child->mulComplex(c); });
}

EnvPtr EnvSum::mulReal(float x) {
    if (const PackedCopies* copies = children.copies())
        if (auto scaled = copies->scaled(x)) return makeNode<EnvSum>(std::move(scaled));
    return distribute(false, [x](const EnvPtr& child) { return child->mulReal(x); });
}

EnvPtr EnvSum::shift(double t) {
    if (const PackedCopies* copies = children.copies())
        if (auto shifted = copies->shifted(t)) return makeNode<EnvSum>(std::move(shifted));
    return distribute(true, [t](const EnvPtr& child) { return child->shift(t); });
}

namespace {

// Children are visited in order; a long list's nodes lie far apart in memory, so the nodes a
// few children ahead, and what they link to, are fetched while this one is sampled.
void prefetchAhead(const ChildList& children, std::size_t i) {
    constexpr std::size_t kAhead = 8;
    const std::size_t n = children.size();
    if (i + 2 * kAhead < n) __builtin_prefetch(children[i + 2 * kAhead].get());
    if (i + kAhead < n) {
        const AbstractEnvelope* next = children[i + kAhead].get();
        if (next->linkCount() == 1) __builtin_prefetch(next->link(0));
    }
}

// A train built with += is shifts of one primitive: once a shift's child is known to be its
// own primitive, the next shift of it needs no virtual calls to say so. The shift is added
// as EnvShift::shiftedPrimitive adds it.
class ShiftedLeaf {
public:
    const Envelope* of(const AbstractEnvelope& child, double& shift) const {
        if (!leaf || child.envType != EnvType::EnvShift) return nullptr;
        const auto& s = static_cast<const EnvShift&>(child);
        if (s.child.get() != leaf) return nullptr;
        shift = shift + s.dt;
        return leaf;
    }
    // Remembers `primitive` when it is the child of the shift `child`; returns it.
    const Envelope* note(const AbstractEnvelope& child, const Envelope* primitive) {
        if (primitive && child.envType == EnvType::EnvShift &&
            static_cast<const EnvShift&>(child).child.get() == primitive)
            leaf = primitive;
        return primitive;
    }

private:
    const Envelope* leaf = nullptr;
};

// Asks for the cache's memory for the lookups of the children a few ahead (LookupPipeline):
// a sum of many primitives through a cache of many shapes otherwise waits on each lookup's
// slot, node and shape in turn, at every child.
template <class T>
class LookupsAhead {
public:
    LookupsAhead(WaveCache& wc, const ChildList& children, double shift)
        : wc(wc), children(children), shift(shift) {}

    void at(std::size_t i) {
        // Asked every so many children: a sum of new shapes grows the cache as it goes.
        if (i % kRecheck == 0) pays = wc.shapes<T>().spillsCaches();
        if (!pays) return;
        const std::size_t j = i + LookupPipeline<T>::kSlotAhead;
        if (j < children.size()) pipeline.slot(j, slotOf(*children[j]));
        pipeline.step(i);
    }

private:
    static constexpr std::size_t kRecheck = 64;

    const void* slotOf(const AbstractEnvelope& child) const {
        double at = shift;
        const AbstractEnvelope* product = nullptr;
        const Envelope* primitive = child.scaledPrimitive(at, product);
        return primitive ? primitive->prefetchShape<T>(wc, at) : nullptr;
    }

    WaveCache& wc;
    const ChildList& children;
    const double shift;
    // Through a small cache the lookups find their memory in the caches, and asking ahead
    // costs more than it saves.
    bool pays = false;
    LookupPipeline<T> pipeline;
};

}  // namespace

template <class T, class Sample>
TimeFuncResult<T> EnvSum::accumulate(WaveCache& wc, double shift, Sample sample) const {
    requireChildren();
    const double res = wc.resolution;
    const std::size_t n = children.size();
    SumParts<T> sum;
    sum.parts.reserve(n);
    sum.resolution = res;
    std::vector<std::shared_ptr<const Samples<T>>> owners;  // shapes the cache did not keep
    PlainRun<T> run;
    // Packed copies are sampled through one reused chain of scratch nodes.
    const PackedCopies* copies = children.copies();
    const std::unique_ptr<PackedLinks::View> view = copies ? copies->view() : nullptr;
    std::vector<EnvPtr> made;  // packed copies built for the general path
    PrimitiveRuns<T> primitives(wc);
    ShiftedLeaf shiftedLeaf;
    PartsSpan extent;
    PollEvery poll;
    LookupsAhead<T> lookups(wc, children, shift);
    for (std::size_t i = 0; i < n; ++i) {
        // Shifts of the primitive sampled last, at its grid offset, are taken as a run.
        if (i > 0) {
            i = view ? primitives.takeCopies(*copies, i, shift, sum, extent, poll)
                     : primitives.takeShifts(children.data(), i, n, shift, sum, extent, poll);
            if (i == n) break;
        }
        const AbstractEnvelope* child = nullptr;
        if (view) {
            child = view->chain(i).front();
        } else {
            prefetchAhead(children, i);
            lookups.at(i);
            child = children[i].get();
        }
        std::size_t size = 0;
        double at = shift;
        const AbstractEnvelope* product = nullptr;
        const Envelope* primitive = shiftedLeaf.of(*child, at);
        if (!primitive) primitive = shiftedLeaf.note(*child, child->scaledPrimitive(at, product));
        bool plain = false;
        if (primitive) {
            primitives.sample(*primitive, at, run);
            plain = !product || product->scaleRun(run);
        }
        if (plain || sample(*child, shift, run)) {
            // Field by field: a part built whole on the stack is then copied by one wide load
            // over its narrower stores, which waits for them to reach the cache.
            SumPart<T>& part = sum.parts.emplace_back();
            part.data = run.data;
            part.t0 = run.t0;
            part.scale = run.scale;
            setFactor(part, run.factor);
            size = run.data->size();
            if (run.owner) owners.push_back(std::move(run.owner));
            if (run.factorOwner) owners.push_back(std::move(run.factorOwner));
            // A primitive's run starts at its grid sample: later runs are noted by theirs.
            if (i == 0 && plain) sum.setFirstSample(primitives.lastGridSample());
        } else {
            if (view) {
                made.push_back(copies->make(i));
                child = made.back().get();
            }
            auto r = sample(*child, shift);
            SumPart<T>& part = sum.parts.emplace_back();
            part.data = nullptr;
            part.t0 = r.t0;
            size = r.samples->size();
            sum.lazies.push_back(std::move(r.samples));
        }
        poll(size);
        sum.noteNew();
        const double s = sum.parts.back().t0;
        const double e = static_cast<double>(size) * res + s;
        if (i == 0 || s < extent.start) extent.start = s;
        if (i == 0 || e > extent.end) extent.end = e;
    }
    const double tmin = extent.start;
    const double tmax = extent.end;
    const double span = std::round((tmax - tmin) / res);
    checkSampleCount(span, "Sampling an EnvSum");
    sum.tmin = tmin;
    sum.resolution = res;
    const std::size_t length = sum.length(static_cast<std::size_t>(span));
    // Every sample is written: a recycled vector's old samples never show.
    auto out = wc.outputs.of<T>().take(length, true);
    sum.addInto(out->data(), length);
    return {std::make_shared<LazyArray<T>>(T(1.0f), out), tmin};
}

TimeFuncResult<float> EnvSum::realTimeFunc(WaveCache& wc, double shift) const {
    struct Sampler {
        WaveCache& wc;
        bool operator()(const AbstractEnvelope& c, double s, PlainRun<float>& run) const {
            return c.plainRealRun(wc, s, run);
        }
        TimeFuncResult<float> operator()(const AbstractEnvelope& c, double s) const {
            return c.realTimeFunc(wc, s);
        }
    };
    return accumulate<float>(wc, shift, Sampler{wc});
}

TimeFuncResult<std::complex<float>> EnvSum::complexTimeFunc(WaveCache& wc, double shift) const {
    using C = std::complex<float>;
    struct Sampler {
        WaveCache& wc;
        bool operator()(const AbstractEnvelope& c, double s, PlainRun<C>& run) const {
            return c.plainComplexRun(wc, s, run);
        }
        TimeFuncResult<C> operator()(const AbstractEnvelope& c, double s) const {
            return c.complexTimeFunc(wc, s);
        }
    };
    return accumulate<C>(wc, shift, Sampler{wc});
}

void EnvSum::setLinks(const EnvPtr* links) {
    std::copy_n(links, children.size(), children.slots());
}

}  // namespace pulsewave
