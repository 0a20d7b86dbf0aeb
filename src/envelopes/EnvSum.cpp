/*
 * Keeps a flat list of children and samples it by running each child first, then adding the runs
 * into one output long enough for all of them. Scaling and shifting are passed on to the children
 * and give a new sum, while iadd changes this one. The depth is raised as children are appended,
 * so it stays current without a full pass; after linkChildren, updateDepth has to recompute it.
 */
#include "envelopes/EnvSum.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sampling/WaveCache.hpp"
#include "serial/RecordIO.hpp"

namespace pulsewave {

EnvSum::EnvSum() { envType = EnvType::EnvSum; }

EnvSum::EnvSum(std::size_t slots) : children(slots) { envType = EnvType::EnvSum; }

void EnvSum::requireChildren() const {
    if (children.empty())
        throw std::runtime_error("EnvSum has no children: it has no extent and no samples.");
}

double EnvSum::start() const {
    requireChildren();
    const AbstractEnvelope* best = children.front().get();
    double bestStart = best->start();
    for (std::size_t i = 1; i < children.size(); ++i) {
        const double s = children[i]->start();
        if (s < bestStart) {
            bestStart = s;
            best = children[i].get();
        }
    }
    return best->start();
}

double EnvSum::end() const {
    requireChildren();
    const AbstractEnvelope* best = children.front().get();
    double bestEnd = best->end();
    for (std::size_t i = 1; i < children.size(); ++i) {
        const double e = children[i]->end();
        if (e > bestEnd) {
            bestEnd = e;
            best = children[i].get();
        }
    }
    return best->end();
}

bool EnvSum::is_complex() const {
    // An empty sum reports false here, where start and end would throw.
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
    // Counts afresh from 1 and skips slots that linkChildren has not filled yet.
    nodeDepth = 1;
    for (const auto& c : children)
        if (c) raiseDepthFor(*c);
}

void EnvSum::raiseDepthFor(const AbstractEnvelope& child) {
    // At nodeDepth 3 a child of depth 2 changes nothing, while one of depth 3 is handed to
    // setDepthAbove.
    if (child.depth() >= nodeDepth) setDepthAbove(child.depth());
}

// Children of a sum operand are spliced in, so operator-built sums stay flat.
void EnvSum::append(const EnvPtr& other) {
    if (other->envType != EnvType::EnvSum) {
        // Comes before the child is stored, so if it throws, the list is still as it was.
        raiseDepthFor(*other);
        children.push_back(other);
        return;
    }
    // Copy first: `s += s` appends the sum's own list to itself.
    const std::vector<EnvPtr> more = static_cast<const EnvSum&>(*other).children;
    for (const auto& c : more) raiseDepthFor(*c);
    children.insert(children.end(), more.begin(), more.end());
}

EnvPtr EnvSum::add(const EnvPtr& other) {
    auto sum = std::make_shared<EnvSum>();
    const std::size_t extra =
        other->envType == EnvType::EnvSum ? static_cast<const EnvSum&>(*other).children.size() : 1;
    sum->children.reserve(children.size() + extra);
    sum->children = children;
    // The copied depth already covers the copied children, so append has to look only at those of
    // the other operand.
    sum->nodeDepth = nodeDepth;
    sum->append(other);
    return sum;
}

EnvPtr EnvSum::iadd(const EnvPtr& other) {
    append(other);
    // Returns this same node, so every holder of the sum sees the added children. The sum must
    // already be owned by a shared_ptr for shared_from_this to work.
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

// Scales each child rather than wrapping the sum, so the result is again an EnvSum and this one is
// unchanged.
EnvPtr EnvSum::mulComplex(std::complex<float> c) {
    return distribute([c](const EnvPtr& child) { return child->mulComplex(c); });
}

EnvPtr EnvSum::mulReal(float x) {
    return distribute([x](const EnvPtr& child) { return child->mulReal(x); });
}

EnvPtr EnvSum::shift(double t) {
    return distribute([t](const EnvPtr& child) { return child->shift(t); });
}

template <class T, class Sample>
TimeFuncResult<T> EnvSum::accumulate(WaveCache& wc, double shift, Sample sample) const {
    requireChildren();
    const double res = wc.resolution;
    const std::size_t n = children.size();
    // The runs are all kept until the end, because the output can be sized only once the last one
    // is known.
    std::vector<TimeFuncResult<T>> parts;
    parts.reserve(n);
    double tmin = 0.0;
    double tmax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        parts.push_back(sample(*children[i], shift));
        const double s = parts[i].t0;
        const double e = static_cast<double>(parts[i].samples->size()) * res + s;
        // The first child seeds both bounds; otherwise the initial 0.0 would count as a time, and
        // children lying between 100 and 120 would give an output starting at 0.
        if (i == 0 || s < tmin) tmin = s;
        if (i == 0 || e > tmax) tmax = e;
    }
    const double span = std::round((tmax - tmin) / res);
    // Checked while still a double, because converting a NaN or an out-of-range value to size_t is
    // undefined.
    checkSampleCount(span, "Sampling an EnvSum");
    // Rounding can leave a child's run one step past the span for extreme times;
    // grow the output rather than write past it.
    std::vector<std::size_t> offsets(n);
    std::size_t length = static_cast<std::size_t>(span);
    for (std::size_t i = 0; i < n; ++i) {
        // Never negative, as tmin is the smallest t0. At resolution 1, two runs of 10 samples
        // starting at 0 and 5 give a span of 15 and offsets 0 and 5, so output samples 5 to 9
        // receive both.
        offsets[i] = static_cast<std::size_t>(std::llround((parts[i].t0 - tmin) / res));
        length = std::max(length, offsets[i] + parts[i].samples->size());
    }
    auto out = makeSampleVector<T>(length);
    for (std::size_t i = 0; i < n; ++i) parts[i].samples->accumulateInto(out->data() + offsets[i]);
    return {std::make_shared<LazyArray<T>>(T(1.0f), out), tmin};
}

// Meant for sums whose is_complex is false: an EnvMix child, for one, throws from its own
// realTimeFunc.
TimeFuncResult<float> EnvSum::realTimeFunc(WaveCache& wc, double shift) const {
    return accumulate<float>(
        wc, shift, [&wc](const AbstractEnvelope& c, double s) { return c.realTimeFunc(wc, s); });
}

TimeFuncResult<std::complex<float>> EnvSum::complexTimeFunc(WaveCache& wc, double shift) const {
    return accumulate<std::complex<float>>(
        wc, shift, [&wc](const AbstractEnvelope& c, double s) { return c.complexTimeFunc(wc, s); });
}

NodeRecord EnvSum::serializeParams() const {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(EnvType::EnvSum));
    // The count precedes the links so that a reader can create the right number of slots before
    // linking.
    appendU64(rec.bytes, children.size());
    rec.children.reserve(children.size());
    for (const auto& c : children) rec.children.push_back(c.get());
    return rec;
}

void EnvSum::linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) {
    // Reads as many links as there are slots, so the sum must have been built with its slot count;
    // a default-built one would read none.
    for (auto& slot : children) slot = readLink(bytes, pos, table);
}

}  // namespace pulsewave
