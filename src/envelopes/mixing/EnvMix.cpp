#include "envelopes/mixing/EnvMix.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/NodePool.hpp"
#include "kernels/ComplexOps.hpp"

namespace pulsewave {

EnvMix::EnvMix(const Record&) {}

EnvMix::EnvMix(EnvPtr child, double df, double phase, bool dynamical)
    : EnvMix(std::move(child), df, phase, dynamical, nullptr) {}

EnvMix::EnvMix(EnvPtr child, double df, double phase, bool dynamical, const MixExp* like)
    : child(std::move(child)) {
    const double end = this->child->end();
    const double start = this->child->start();
    carrier = makeNode<MixExp>(start, end, df, phase, dynamical, like);
    updateDepth();
}

void EnvMix::updateDepth() {
    std::size_t below = 0;
    if (child) below = child->depth();
    if (carrier) below = std::max(below, carrier->depth());
    if (below) setDepthAbove(below);
}

TimeFuncResult<float> EnvMix::realTimeFunc(WaveCache&, double) const {
    // Documented text, kept verbatim: callers match it.
    throw std::runtime_error("COMPLEX " + repr() + " should not call realTimeFunc!");
}

// The carrier is sized to the child's run: a child whose shape came from the cache for an
// envelope of equal features may be a sample shorter or longer than its own extent implies.
TimeFuncResult<std::complex<float>> EnvMix::complexTimeFunc(WaveCache& wc, double shift) const {
    auto a = child->complexTimeFunc(wc, shift);
    // What multiplying by the carrier's own LazyArray gives, without making one.
    auto b = carrier->factor(wc, shift, a.samples->size());
    a.samples->scale = cmul(a.samples->scale, b.scale);
    a.samples->factors.push_back(std::move(b.samples));
    return a;
}

// The child's plain run times the carrier, as complexTimeFunc multiplies them: a mixed train
// is then summed without a lazy product per pulse. A child that has a carrier already takes
// the general path.
bool EnvMix::plainComplexRun(WaveCache& wc, double shift,
                             PlainRun<std::complex<float>>& run) const {
    if (!child->plainComplexRun(wc, shift, run) || run.factor) return false;
    auto b = carrier->factor(wc, shift, run.data->size());
    run.scale = cmul(run.scale, b.scale);
    run.factor = b.samples.get();
    run.factorOwner = std::move(b.samples);
    return true;
}

const AbstractEnvelope* EnvMix::link(std::size_t i) const {
    return i == 0 ? child.get() : carrier.get();
}

void EnvMix::setLinks(const EnvPtr* links) {
    child = links[0];
    carrier = std::static_pointer_cast<MixExp>(links[1]);
}

}  // namespace pulsewave
