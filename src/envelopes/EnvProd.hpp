#pragma once

#include <complex>

#include "envelopes/AbstractEnvelope.hpp"
#include "envelopes/ReprText.hpp"

namespace pulsewave {

// A child scaled by a constant; T is float (RealEnvProd) or std::complex<float>
// (COMPLEXEnvProd). Only the scale of the child's sample array changes.
template <class T>
class EnvProd : public AbstractEnvelope {
public:
    EnvProd(EnvPtr child, T factor);

    double start() const override { return child->start(); }
    double end() const override { return child->end(); }
    bool is_complex() const override;
    std::string repr() const override { return reprText(*this); }
    EnvPtr mulComplex(std::complex<float> c) override;
    EnvPtr mulReal(float x) override;
    EnvPtr shift(double t) override;
    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    bool plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const override;
    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override;
    NodeRecord serializeParams() const override;
    void linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) override;
    void updateDepth() override;

    EnvPtr child;
    T factor;

private:
    // A complex sample scale times this node's factor.
    std::complex<float> scaled(std::complex<float> s) const;
};

extern template class EnvProd<float>;
extern template class EnvProd<std::complex<float>>;

}  // namespace pulsewave
