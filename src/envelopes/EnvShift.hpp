/*
 * Declares the node that places an existing child elsewhere in time without altering it. Its
 * extent and complexity are asked of the child at each call, so start, end and is_complex need a
 * linked child.
 */
#pragma once

#include "envelopes/AbstractEnvelope.hpp"
#include "envelopes/ReprText.hpp"

namespace pulsewave {

// A child moved in time by dt; adds dt to the shift passed down while sampling.
class EnvShift : public AbstractEnvelope {
public:
    EnvShift(EnvPtr child, double dt);

    // A child spanning 10 to 30 with dt = 5 reports 15 to 35 here.
    double start() const override { return child->start() + dt; }
    double end() const override { return child->end() + dt; }
    bool is_complex() const override { return child->is_complex(); }
    std::string repr() const override { return reprText(*this); }
    EnvPtr shift(double t) override;
    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    bool plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const override;
    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override;
    NodeRecord serializeParams() const override;
    void linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) override;
    void updateDepth() override;

    // Shared with the nodes that shift returns, so a change inside the child shows in all of them.
    EnvPtr child;
    double dt;
};

}  // namespace pulsewave
