#pragma once

#include "envelopes/AbstractEnvelope.hpp"
#include "envelopes/MixExp.hpp"
#include "envelopes/ReprText.hpp"

namespace pulsewave {

// A child multiplied by its carrier; the carrier's samples join the child's lazily.
class EnvMix : public AbstractEnvelope {
public:
    // Unlinked node for the byte reader; linkChildren sets both fields.
    EnvMix();
    EnvMix(EnvPtr child, double df, double phase, bool dynamical);

    double start() const override { return child->start(); }
    double end() const override { return child->end(); }
    bool is_complex() const override { return true; }
    std::string repr() const override { return reprText(*this); }
    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    NodeRecord serializeParams() const override;
    void linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) override;
    void updateDepth() override;

    EnvPtr child;
    std::shared_ptr<MixExp> carrier;
};

}  // namespace pulsewave
