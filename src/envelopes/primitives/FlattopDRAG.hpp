/*
 * Declares a flat-topped complex pulse node that is rebuilt from its Record and supplies its own
 * complexShape. It derives from Envelope directly and has no carrier.
 */
#pragma once

#include "envelopes/base/Envelope.hpp"

namespace pulsewave {

// Flattop plus i*coef times its time derivative: the DRAG term lives on the two erf edges,
// the plateau stays real.
class FlattopDRAG : public Defined<FlattopDRAG, Envelope> {
public:
    static constexpr NodeInfo kInfo{EnvType::FlattopDRAG, "FlattopDRAG"};
    // The member order matters: record() fills it by position, so two swapped doubles would still
    // compile.
    struct Record {
        double t0;
        double tlen;
        double w_left;
        double w_right;
        float amp;
        double coef;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "FlattopDRAG t0")(tlen, "FlattopDRAG tlen")(w_left, "FlattopDRAG w_left")(
                w_right, "FlattopDRAG w_right")(amp, "FlattopDRAG amp")(coef, "FlattopDRAG coef");
        }
    };

    FlattopDRAG(double t0, double tlen, double w_left, double w_right, float amp, double coef);
    explicit FlattopDRAG(const Record& r)
        : FlattopDRAG(r.t0, r.tlen, r.w_left, r.w_right, r.amp, r.coef) {}
    Record record() const { return {t0, tlen, w_left, w_right, amp, coef}; }

    std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset, std::uint64_t count,
                                                               double resolution) const override;

    double t0;
    double tlen;
    double w_left;
    double w_right;
    double coef;
    // Edge rates of the erf, derived from w_left and w_right in the constructor; they are left out
    // of Record because rebuilding recomputes them.
    double kLeft;
    double kRight;
};

}  // namespace pulsewave
