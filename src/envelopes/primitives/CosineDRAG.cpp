/*
 * Samples a raised-cosine pulse plus i*coef times its derivative, on a carrier. The constructor
 * spans one full width centred on t0, and complexShape fills samples without amplitude or starting
 * phase. Its carrier runs from sample zero, so the phase at the first grid sample is added
 * afterwards by DragPrimitive.
 */
#include "envelopes/primitives/CosineDRAG.hpp"

#include <cmath>

#include "common/Constants.hpp"

namespace pulsewave {

CosineDRAG::CosineDRAG(const Record& r) : DragPrimitive(r, r.t0 - r.w * 0.5, r.w * 0.5 + r.t0) {}

std::shared_ptr<Samples<std::complex<float>>> CosineDRAG::complexShape(double offset,
                                                                       std::uint64_t count,
                                                                       double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    std::complex<float>* dst = out->data();
    const double half = w * 0.5;
    const double c = half + offset;
    // The derivative of (1 + cos(2 pi u / w)) / 2 is -(pi / w) sin(2 pi u / w), hence pi rather
    // than 2 pi here and the minus sign in b.
    const double slope = coef * kPi / w;
    const double omega = df * -kTwoPi;
    const std::complex<float> one(1.0f, 0.0f);
    const std::complex<float> zero(0.0f, 0.0f);
    for (std::uint64_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) * resolution;
        const double u = s - c;
        // Open window: samples exactly on either end are outside.
        const bool inside = u > -half && half > u;
        const double phi = u * kTwoPi / w;
        const double a = (std::cos(phi) + 1) * 0.5;
        const double b = 0 - slope * std::sin(phi);
        // Multiplying rather than branching keeps the non-finite samples of a zero width.
        dst[i] = cmul(rotateDrag(a, b, omega * s), inside ? one : zero);
    }
    return out;
}

}  // namespace pulsewave
