#pragma once

#include "envelopes/Envelope.hpp"

namespace pulsewave {

// A real primitive plus i*beta times its time derivative: the leaf that drag() builds.
// Cached under "Drag(<child>)" with beta (in 1e-8) and the child's features as key.
class Drag : public Envelope {
public:
    // For the reader: the child comes with linkChildren.
    explicit Drag(double beta);
    // `child` must pass requireDerivative.
    Drag(EnvPtr child, double beta);

    std::shared_ptr<std::vector<std::complex<float>>> complexShape(
        double offset, std::uint64_t count, double resolution) const override;
    NodeRecord serializeParams() const override;
    void linkChildren(const std::string& bytes, std::size_t& pos, const NodeTable& table) override;

    EnvPtr child;
    double beta;

private:
    void attach(EnvPtr node);
};

}  // namespace pulsewave
