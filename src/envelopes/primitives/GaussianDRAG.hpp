#pragma once

#include "envelopes/primitives/DragPrimitive.hpp"

namespace pulsewave {

// Gaussian pulse of centre t0 and full width at half maximum w, with its DRAG term.
class GaussianDRAG : public DragPrimitive<GaussianDRAG> {
public:
    static constexpr NodeInfo kInfo{EnvType::GaussianDRAG, "GaussianDRAG"};

    GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase)
        : GaussianDRAG(Record{t0, w, amp, coef, df, phase}) {}
    explicit GaussianDRAG(const Record& r);

    std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset, std::uint64_t count,
                                                               double resolution) const override;

    double sigma;
};

}  // namespace pulsewave
