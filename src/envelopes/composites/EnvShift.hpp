/*
 * Offsets a child by dt: the extent is the child's moved by dt, sampling passes the adjusted shift
 * down, and whether the result is complex is left to the child. A node made from a record holds dt
 * alone; setLinks then attaches the child, and updateDepth must follow because setLinks leaves the
 * depth as it was. Until the child is attached, the extent and sampling calls have nothing to
 * forward to.
 */
#pragma once

#include "envelopes/base/AbstractEnvelope.hpp"
#include "envelopes/base/ReprText.hpp"

namespace pulsewave {

// A child moved in time by dt; adds dt to the shift passed down while sampling.
class EnvShift : public Defined<EnvShift, AbstractEnvelope> {
public:
    static constexpr NodeInfo kInfo{EnvType::EnvShift, "EnvShift"};
    struct Record {
        double dt;
        template <class Archive>
        void fields(Archive& ar) {
            ar(dt, "EnvShift dt");
        }
    };
    static constexpr std::size_t kLinks = 1;

    EnvShift(EnvPtr child, double dt);
    // Unlinked node for the byte reader.
    explicit EnvShift(const Record& r) : EnvShift(nullptr, r.dt) {}
    Record record() const { return {dt}; }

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
    // Adds to the caller's variable in place, so a chain of moves leaves its total there: 1 on
    // entry with dt 2 goes down as 3. The caller must not add dt again.
    const Envelope* shiftedPrimitive(double& shift) const override {
        shift = shift + dt;  // as plainRealRun passes it on
        return child->shiftedPrimitive(shift);
    }
    std::size_t linkCount() const override { return kLinks; }
    const AbstractEnvelope* link(std::size_t) const override { return child.get(); }
    void setLinks(const EnvPtr* links) override { child = links[0]; }
    void updateDepth() override;

    EnvPtr child;
    double dt;
};

}  // namespace pulsewave
