#pragma once

#include "envelopes/base/Envelope.hpp"

namespace pulsewave {

// A real primitive plus i*beta times its time derivative: the leaf that drag() builds.
// Cached under "Drag(<child>)" with beta (in 1e-8) and the child's features as key.
class Drag : public Defined<Drag, Envelope> {
public:
    static constexpr NodeInfo kInfo{EnvType::Drag, "Drag"};
    struct Record {
        double beta;
        template <class Archive>
        void fields(Archive& ar) {
            ar(beta, "Drag beta");
        }
    };
    static constexpr std::size_t kLinks = 1;

    // Unlinked node for the byte reader; setLinks gives it its child.
    explicit Drag(const Record& r);
    // `child` must pass requireDerivative (std::invalid_argument otherwise).
    Drag(EnvPtr child, double beta);
    Record record() const { return {beta}; }

    std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset, std::uint64_t count,
                                                               double resolution) const override;
    std::size_t linkCount() const override { return kLinks; }
    const AbstractEnvelope* link(std::size_t) const override { return child.get(); }
    // Refuses, with std::runtime_error, a child that drag() could not have made this of.
    void setLinks(const EnvPtr* links) override;

    EnvPtr child;
    double beta;

private:
    void attach(EnvPtr node);
};

}  // namespace pulsewave
