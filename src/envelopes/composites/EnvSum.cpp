#include "envelopes/composites/EnvSum.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "common/Constants.hpp"
#include "common/Interrupt.hpp"
#include "envelopes/base/GraphFold.hpp"
#include "envelopes/base/ReprText.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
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

// One node's summary from its links' (in link order), as its own start(), end() and
// is_complex() give them; a sum combines its children in order with std::min / std::max.
Summary summaryOf(const AbstractEnvelope& node, const std::vector<Summary>& k) {
    switch (node.envType) {
        case EnvType::EnvSum: {
            Summary s;
            if (k.empty()) return s;  // no extent
            s = k.front();
            for (std::size_t i = 1; i < k.size(); ++i) {
                s.complex = s.complex || k[i].complex;
                s.extentKnown = s.extentKnown && k[i].extentKnown;
                s.start = std::min(s.start, k[i].start);
                s.end = std::max(s.end, k[i].end);
            }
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
            s.complex = s.complex || node.envType == EnvType::EnvMix ||
                        !dynamic_cast<const EnvProd<float>*>(&node);
            return s;
        }
        default:
            return Summary{node.is_complex(), true, node.start(), node.end()};
    }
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
    if (!summary) summary = foldGraph<Summary>(*this, summaryOf);
    summaryReady.store(true, std::memory_order_release);
    return *summary;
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
    auto sum = std::make_shared<EnvSum>();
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

EnvPtr EnvSum::mulComplex(std::complex<float> c) {
    return distribute(false, [c](const EnvPtr& child) { return child->mulComplex(c); });
}

EnvPtr EnvSum::mulReal(float x) {
    return distribute(false, [x](const EnvPtr& child) { return child->mulReal(x); });
}

EnvPtr EnvSum::shift(double t) {
    return distribute(true, [t](const EnvPtr& child) { return child->shift(t); });
}

namespace {

// out[j] += src[j] * scale: the inner loop of every sum, given wider vectors where the CPU
// has them (the results are the same: no fused multiply-add, IEEE single precision).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void addScaled(float* out, const float* src, float scale, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) out[j] += src[j] * scale;
}

void addScaled(std::complex<float>* out, const std::complex<float>* src, std::complex<float> scale,
               std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) out[j] += cmul(src[j], scale);
}

// One child's samples: a plain scaled run of a cached vector, or a general lazy product
// (lazy indexes the sum's list of them). Small, so that the parts of a long train stay cheap
// to write and read back.
template <class T>
struct SumPart {
    static constexpr std::uint32_t kPlain = ~std::uint32_t{0};
    const T* data;
    T scale;
    std::uint32_t size;  // sample counts are below kMaxSamples = 2^28
    std::uint32_t lazy;
    double t0;
    std::size_t offset;  // from the sum's first sample
};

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

}  // namespace

template <class T, class Sample>
TimeFuncResult<T> EnvSum::accumulate(WaveCache& wc, double shift, Sample sample) const {
    requireChildren();
    const double res = wc.resolution;
    const std::size_t n = children.size();
    std::vector<SumPart<T>> parts(n);
    std::vector<std::shared_ptr<LazyArray<T>>> lazies;
    std::vector<std::shared_ptr<const std::vector<T>>> owners;  // shapes the cache did not keep
    double tmin = 0.0;
    double tmax = 0.0;
    PlainRun<T> run;
    // Packed copies are sampled through one reused chain of scratch nodes.
    const PackedCopies* copies = children.copies();
    const std::unique_ptr<PackedLinks::View> view = copies ? copies->view() : nullptr;
    std::vector<EnvPtr> made;  // packed copies built for the general path
    for (std::size_t i = 0; i < n; ++i) {
        const AbstractEnvelope* child = nullptr;
        if (view) {
            child = view->chain(i).front();
        } else {
            prefetchAhead(children, i);
            child = children[i].get();
        }
        SumPart<T>& part = parts[i];
        if (sample(*child, shift, run)) {
            part = {run.data->data(),   run.scale, static_cast<std::uint32_t>(run.data->size()),
                    SumPart<T>::kPlain, run.t0,    0};
            if (run.owner) owners.push_back(std::move(run.owner));
        } else {
            if (view) {
                made.push_back(copies->make(i));
                child = made.back().get();
            }
            auto r = sample(*child, shift);
            part = {nullptr,
                    T{},
                    static_cast<std::uint32_t>(r.samples->size()),
                    static_cast<std::uint32_t>(lazies.size()),
                    r.t0,
                    0};
            lazies.push_back(std::move(r.samples));
        }
        pollInterrupt(part.size);
        const double s = part.t0;
        const double e = static_cast<double>(part.size) * res + s;
        if (i == 0 || s < tmin) tmin = s;
        if (i == 0 || e > tmax) tmax = e;
    }
    const double span = std::round((tmax - tmin) / res);
    checkSampleCount(span, "Sampling an EnvSum");
    // Rounding can leave a child's run one step past the span for extreme times;
    // grow the output rather than write past it.
    std::size_t length = static_cast<std::size_t>(span);
    for (SumPart<T>& part : parts) {
        part.offset = static_cast<std::size_t>(roundHalfAway((part.t0 - tmin) / res));
        length = std::max(length, part.offset + part.size);
    }
    auto out = makeSampleVector<T>(length);
    T* const base = out->data();
    for (const SumPart<T>& part : parts) {
        pollInterrupt(part.size);
        T* const at = base + part.offset;
        if (part.lazy == SumPart<T>::kPlain)
            addScaled(at, part.data, part.scale, part.size);
        else
            lazies[part.lazy]->accumulateInto(at);
    }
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
