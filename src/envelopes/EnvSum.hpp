#pragma once

#include <vector>

#include "envelopes/AbstractEnvelope.hpp"
#include "envelopes/ChildList.hpp"

namespace pulsewave {

// Sum of children placed on the common grid; the only node that grows in place (+=).
class EnvSum : public AbstractEnvelope {
public:
    EnvSum();
    // A sum with `slots` empty children, filled later by linkChildren.
    explicit EnvSum(std::size_t slots);

    // An empty sum has no extent: start(), end() and sampling throw std::runtime_error.
    double start() const override;
    double end() const override;
    bool is_complex() const override;
    std::string repr() const override;
    EnvPtr add(const EnvPtr& other) override;
    EnvPtr iadd(const EnvPtr& other) override;
    EnvPtr mulComplex(std::complex<float> c) override;
    EnvPtr mulReal(float x) override;
    EnvPtr shift(double t) override;
    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    NodeRecord serializeParams() const override;
    void linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) override;
    void updateDepth() override;

    // Appends one child as it is (a sum is not spliced), keeping the depth bound.
    void appendChild(EnvPtr child);

    ChildList children;

    // Throws std::runtime_error for a sum without children.
    void requireChildren() const;

private:
    void append(const EnvPtr& other);
    void raiseDepthFor(const AbstractEnvelope& child);
    template <class T, class Sample>
    TimeFuncResult<T> accumulate(WaveCache& wc, double shift, Sample sample) const;
    template <class Op>
    EnvPtr distribute(bool throughProducts, Op op);
};

}  // namespace pulsewave
