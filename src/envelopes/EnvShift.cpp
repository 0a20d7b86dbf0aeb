/*
 * Forwards each sampling request to the child with dt added to the shift, and so holds no samples
 * of its own. Shifting again builds a second node over the same child instead of nesting one shift
 * in another.
 */
#include "envelopes/EnvShift.hpp"

#include "serial/RecordIO.hpp"

namespace pulsewave {

EnvShift::EnvShift(EnvPtr child, double dt) : child(std::move(child)), dt(dt) {
    envType = EnvType::EnvShift;
    updateDepth();
}

void EnvShift::updateDepth() {
    // A node whose child is not linked yet keeps its present depth.
    if (child) setDepthAbove(child->depth());
}

// With dt = 5, shift(3) returns a node with dt = 8 and leaves this one unchanged.
EnvPtr EnvShift::shift(double t) { return std::make_shared<EnvShift>(child, dt + t); }

TimeFuncResult<float> EnvShift::realTimeFunc(WaveCache& wc, double shift) const {
    return child->realTimeFunc(wc, shift + dt);
}

TimeFuncResult<std::complex<float>> EnvShift::complexTimeFunc(WaveCache& wc, double shift) const {
    return child->complexTimeFunc(wc, shift + dt);
}

bool EnvShift::plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const {
    return child->plainRealRun(wc, shift + dt, run);
}

bool EnvShift::plainComplexRun(WaveCache& wc, double shift,
                               PlainRun<std::complex<float>>& run) const {
    return child->plainComplexRun(wc, shift + dt, run);
}

NodeRecord EnvShift::serializeParams() const {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(EnvType::EnvShift));
    appendF64(rec.bytes, dt);
    rec.children.push_back(child.get());
    return rec;
}

void EnvShift::linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) {
    // The depth is left as it was, so updateDepth has to run once the child is set.
    child = readLink(bytes, pos, table);
}

}  // namespace pulsewave
