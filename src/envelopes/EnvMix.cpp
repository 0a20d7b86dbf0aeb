#include "envelopes/EnvMix.hpp"

#include <algorithm>
#include <stdexcept>

#include "serial/RecordIO.hpp"

namespace pulsewave {

EnvMix::EnvMix() { envType = EnvType::EnvMix; }

EnvMix::EnvMix(EnvPtr child, double df, double phase, bool dynamical) : child(std::move(child)) {
    const double end = this->child->end();
    const double start = this->child->start();
    carrier = std::make_shared<MixExp>(start, end, df, phase, dynamical);
    envType = EnvType::EnvMix;
    updateDepth();
}

void EnvMix::updateDepth() {
    std::size_t below = 0;
    if (child) below = child->depth();
    if (carrier) below = std::max(below, carrier->depth());
    if (below) setDepthAbove(below);
}

TimeFuncResult<float> EnvMix::realTimeFunc(WaveCache&, double) const {
    throw std::runtime_error("COMPLEX " + repr() + " should not call realTimeFunc!");
}

// The carrier is sized to the child's run: a child whose shape came from the cache for an
// envelope of equal features may be a sample shorter or longer than its own extent implies.
TimeFuncResult<std::complex<float>> EnvMix::complexTimeFunc(WaveCache& wc, double shift) const {
    auto a = child->complexTimeFunc(wc, shift);
    const auto b = carrier->complexTimeFunc(wc, shift, a.samples->size());
    a.samples->multiply(b.samples);
    return a;
}

NodeRecord EnvMix::serializeParams() const {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(EnvType::EnvMix));
    rec.children.push_back(child.get());
    rec.children.push_back(carrier.get());
    return rec;
}

void EnvMix::linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) {
    child = readLink(bytes, pos, table);
    EnvPtr second = readLink(bytes, pos, table);
    carrier = std::dynamic_pointer_cast<MixExp>(second);
    if (!carrier)
        throw std::runtime_error("Serialized EnvMix: its second link must name a MixExp node.");
}

}  // namespace pulsewave
