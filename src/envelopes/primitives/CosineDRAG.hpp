#pragma once

#include "envelopes/primitives/DragPrimitive.hpp"

namespace pulsewave {

// Raised-cosine pulse of centre t0 and full width w, with its DRAG term.
class CosineDRAG : public DragPrimitive<CosineDRAG> {
public:
    static constexpr NodeInfo kInfo{EnvType::CosineDRAG, "CosineDRAG"};

    CosineDRAG(double t0, double w, float amp, double coef, double df, double phase)
        : CosineDRAG(Record{t0, w, amp, coef, df, phase}) {}
    explicit CosineDRAG(const Record& r);

    std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset, std::uint64_t count,
                                                               double resolution) const override;
};

}  // namespace pulsewave
