#pragma once

#include "envelopes/Envelope.hpp"

namespace pulsewave {

// Flat pulse of height 1 over [t0, t0 + tlen).
class Rect : public Envelope {
public:
    Rect(double t0, double tlen, float amp);

    NodeRecord serializeParams() const override;
    std::shared_ptr<std::vector<float>> realShape(double offset, std::uint64_t count,
                                                  double resolution) const override;
    std::shared_ptr<std::vector<std::complex<float>>> complexShape(
        double offset, std::uint64_t count, double resolution) const override;

    double t0;
    double tlen;

private:
    template <class T>
    std::shared_ptr<std::vector<T>> shape(double offset, std::uint64_t count, double resolution) const;
};

}  // namespace pulsewave
