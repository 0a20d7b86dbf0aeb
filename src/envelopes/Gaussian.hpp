#pragma once

#include "envelopes/Envelope.hpp"

namespace pulsewave {

// Real Gaussian pulse: centre t0, full width at half maximum w, amplitude amp.
class Gaussian : public Envelope {
public:
    Gaussian(double t0, double w, float amp);

    NodeRecord serializeParams() const override;
    std::shared_ptr<std::vector<float>> realShape(double offset, std::uint64_t count,
                                                  double resolution) const override;
    std::shared_ptr<std::vector<std::complex<float>>> complexShape(
        double offset, std::uint64_t count, double resolution) const override;

    double t0;
    double w;
    double sigma;

private:
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count, double resolution) const;
};

}  // namespace pulsewave
