#pragma once

#include <complex>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "envelopes/base/AbstractEnvelope.hpp"
#include "envelopes/base/ReprText.hpp"
#include "kernels/ComplexOps.hpp"

namespace pulsewave {

// A child scaled by a constant; T is float (RealEnvProd) or std::complex<float>
// (COMPLEXEnvProd). Only the scale of the child's sample array changes.
// Both kinds share one tag and one record; its kind byte tells them apart.
struct EnvProdRecord {
    std::uint8_t kind;  // 0 real, anything else complex
    float re;
    float im;
    template <class Archive>
    void fields(Archive& ar) {
        ar(kind, "EnvProd kind")(re, "EnvProd factor");
        if (kind != 0) ar(im, "EnvProd factor");
    }
};

// A plain run's scale times a product's factor, as the product's scaleRun takes it.
inline float productScale(float scale, float factor) { return factor * scale; }
inline std::complex<float> productScale(std::complex<float> scale, float factor) {
    return {scale.real() * factor, scale.imag() * factor};
}
inline std::complex<float> productScale(std::complex<float> scale, std::complex<float> factor) {
    return cmul(scale, factor);
}

template <class T>
class EnvProd : public Defined<EnvProd<T>, AbstractEnvelope> {
public:
    static constexpr NodeInfo kInfo{EnvType::EnvProd,
                                    std::is_same_v<T, float> ? "RealEnvProd" : "COMPLEXEnvProd"};
    using Record = EnvProdRecord;
    static constexpr std::size_t kLinks = 1;

    EnvProd(EnvPtr child, T factor);
    // The unlinked node of either kind that a record describes.
    static EnvPtr make(const Record& r);
    Record record() const;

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
    const Envelope* scaledPrimitive(double& shift,
                                    const AbstractEnvelope*& product) const override {
        product = this;
        return child->shiftedPrimitive(shift);
    }
    bool scaleRun(PlainRun<float>& run) const override;
    bool scaleRun(PlainRun<std::complex<float>>& run) const override;
    std::size_t linkCount() const override { return kLinks; }
    const AbstractEnvelope* link(std::size_t) const override { return child.get(); }
    void setLinks(const EnvPtr* links) override { child = links[0]; }
    void updateDepth() override;

    EnvPtr child;
    T factor;
};

extern template class EnvProd<float>;
extern template class EnvProd<std::complex<float>>;

// Whether a node of type EnvProd is the real kind, by its exact class: cheaper than a
// dynamic_cast's walk up the hierarchy, and nothing derives from either kind.
inline bool isRealProduct(const AbstractEnvelope& node) {
    return typeid(node) == typeid(EnvProd<float>);
}

}  // namespace pulsewave
