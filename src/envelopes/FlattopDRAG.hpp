#pragma once

#include "envelopes/Envelope.hpp"

namespace pulsewave {

// Flattop plus i*coef times its time derivative: the DRAG term lives on the two erf edges,
// the plateau stays real.
class FlattopDRAG : public Envelope {
public:
    FlattopDRAG(double t0, double tlen, double w_left, double w_right, float amp, double coef);

    NodeRecord serializeParams() const override;
    std::shared_ptr<std::vector<std::complex<float>>> complexShape(
        double offset, std::uint64_t count, double resolution) const override;

    double t0;
    double tlen;
    double w_left;
    double w_right;
    double coef;
    double kLeft;
    double kRight;
};

}  // namespace pulsewave
