#include "envelopes/composites/EnvSum.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/Constants.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

EnvSum::EnvSum() = default;

EnvSum::EnvSum(const Record& r) : children(static_cast<std::size_t>(r.count)) {}

void EnvSum::requireChildren() const {
    if (children.empty())
        throw std::runtime_error("EnvSum has no children: it has no extent and no samples.");
}

// The earliest start and latest end over the children, each child asked once: with shared
// nested sums (possible in read-back graphs) asking the winner again multiplies the work.
double EnvSum::start() const {
    requireChildren();
    double best = children.front()->start();
    for (std::size_t i = 1; i < children.size(); ++i) best = std::min(best, children[i]->start());
    return best;
}

double EnvSum::end() const {
    requireChildren();
    double best = children.front()->end();
    for (std::size_t i = 1; i < children.size(); ++i) best = std::max(best, children[i]->end());
    return best;
}

bool EnvSum::is_complex() const {
    return std::any_of(children.begin(), children.end(),
                       [](const EnvPtr& c) { return c->is_complex(); });
}

std::string EnvSum::repr() const {
    std::string out = "EnvSum(";
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i) out += ", ";
        out += children[i]->repr();
    }
    return out + ")";
}

void EnvSum::updateDepth() {
    nodeDepth = 1;
    for (const auto& c : children)
        if (c) raiseDepthFor(*c);
}

void EnvSum::raiseDepthFor(const AbstractEnvelope& child) {
    if (child.depth() >= nodeDepth) setDepthAbove(child.depth());
}

// Children of a sum operand are spliced in, so operator-built sums stay flat.
void EnvSum::append(const EnvPtr& other) {
    if (other->envType != EnvType::EnvSum) {
        raiseDepthFor(*other);
        children.push_back(other);
        return;
    }
    // Copy first: `s += s` appends the sum's own list to itself.
    const std::vector<EnvPtr> more = static_cast<const EnvSum&>(*other).children;
    for (const auto& c : more) raiseDepthFor(*c);
    children.insert(children.end(), more.begin(), more.end());
}

void EnvSum::appendChild(EnvPtr child) {
    raiseDepthFor(*child);
    children.push_back(std::move(child));
}

EnvPtr EnvSum::add(const EnvPtr& other) {
    auto sum = std::make_shared<EnvSum>();
    const std::size_t extra =
        other->envType == EnvType::EnvSum ? static_cast<const EnvSum&>(*other).children.size() : 1;
    sum->children.reserve(children.size() + extra);
    sum->children = children;
    sum->nodeDepth = nodeDepth;
    sum->append(other);
    return sum;
}

EnvPtr EnvSum::iadd(const EnvPtr& other) {
    append(other);
    return shared_from_this();
}

template <class Op>
EnvPtr EnvSum::distribute(Op op) const {
    auto sum = std::make_shared<EnvSum>();
    sum->children.reserve(children.size());
    for (const auto& c : children) {
        EnvPtr r = op(c);
        sum->raiseDepthFor(*r);
        sum->children.push_back(std::move(r));
    }
    return sum;
}

EnvPtr EnvSum::mulComplex(std::complex<float> c) {
    return distribute([c](const EnvPtr& child) { return child->mulComplex(c); });
}

EnvPtr EnvSum::mulReal(float x) {
    return distribute([x](const EnvPtr& child) { return child->mulReal(x); });
}

EnvPtr EnvSum::shift(double t) {
    return distribute([t](const EnvPtr& child) { return child->shift(t); });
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

// One child's samples: a plain scaled cached vector, or a general lazy product.
template <class T>
struct SumPart {
    PlainRun<T> plain;
    std::shared_ptr<LazyArray<T>> lazy;

    std::size_t size() const { return lazy ? lazy->size() : plain.data->size(); }

    void accumulateInto(T* out) const {
        if (lazy) {
            lazy->accumulateInto(out);
            return;
        }
        addScaled(out, plain.data->data(), plain.scale, plain.data->size());
    }
};

}  // namespace

template <class T, class Sample>
TimeFuncResult<T> EnvSum::accumulate(WaveCache& wc, double shift, Sample sample) const {
    requireChildren();
    const double res = wc.resolution;
    const std::size_t n = children.size();
    std::vector<SumPart<T>> parts;
    parts.reserve(n);
    double tmin = 0.0;
    double tmax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        SumPart<T>& part = parts.emplace_back();
        if (!sample(*children[i], shift, part.plain)) {
            auto r = sample(*children[i], shift);
            part.lazy = std::move(r.samples);
            part.plain.t0 = r.t0;
        }
        const double s = part.plain.t0;
        const double e = static_cast<double>(part.size()) * res + s;
        if (i == 0 || s < tmin) tmin = s;
        if (i == 0 || e > tmax) tmax = e;
    }
    const double span = std::round((tmax - tmin) / res);
    checkSampleCount(span, "Sampling an EnvSum");
    // Rounding can leave a child's run one step past the span for extreme times;
    // grow the output rather than write past it.
    std::vector<std::size_t> offsets(n);
    std::size_t length = static_cast<std::size_t>(span);
    for (std::size_t i = 0; i < n; ++i) {
        offsets[i] = static_cast<std::size_t>(roundHalfAway((parts[i].plain.t0 - tmin) / res));
        length = std::max(length, offsets[i] + parts[i].size());
    }
    auto out = makeSampleVector<T>(length);
    for (std::size_t i = 0; i < n; ++i) parts[i].accumulateInto(out->data() + offsets[i]);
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
    std::copy_n(links, children.size(), children.begin());
}

}  // namespace pulsewave
