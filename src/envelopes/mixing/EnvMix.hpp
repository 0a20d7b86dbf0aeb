#pragma once

#include "envelopes/base/AbstractEnvelope.hpp"
#include "envelopes/base/ReprText.hpp"
#include "envelopes/mixing/MixExp.hpp"

namespace pulsewave {

// A child multiplied by its carrier; the carrier's samples join the child's lazily.
class EnvMix : public Defined<EnvMix, AbstractEnvelope> {
public:
    static constexpr NodeInfo kInfo{EnvType::EnvMix, "EnvMix"};
    struct Record {
        template <class Archive>
        void fields(Archive&) {}
    };
    static constexpr std::size_t kLinks = 2;
    static constexpr RequiredLink kRequiredLink{1, "carrier", EnvType::MixExp, "MixExp"};

    // Unlinked node for the byte reader; setLinks sets both fields.
    explicit EnvMix(const Record&);
    EnvMix(EnvPtr child, double df, double phase, bool dynamical);
    // The same, its carrier sharing the cache key of `like`'s carrier where that is the same.
    EnvMix(EnvPtr child, double df, double phase, bool dynamical, const MixExp* like);

    double start() const override { return child->start(); }
    double end() const override { return child->end(); }
    bool is_complex() const override { return true; }
    std::string repr() const override { return reprText(*this); }
    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override;
    Record record() const { return {}; }
    std::size_t linkCount() const override { return kLinks; }
    const AbstractEnvelope* link(std::size_t i) const override;
    void setLinks(const EnvPtr* links) override;
    void updateDepth() override;

    EnvPtr child;
    std::shared_ptr<MixExp> carrier;
};

}  // namespace pulsewave
