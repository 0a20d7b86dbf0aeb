#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Constants.hpp"
#include "envelopes/base/Envelope.hpp"
#include "kernels/ComplexOps.hpp"

namespace pulsewave {

// (a + ib) rotated by theta; the factors are rounded to float before the float rotation so
// that samples stay reproducible.
inline std::complex<float> rotateDrag(double a, double b, double theta) {
    const std::complex<float> pulse(static_cast<float>(a), static_cast<float>(b));
    const std::complex<float> carrier(static_cast<float>(std::cos(theta)),
                                      static_cast<float>(std::sin(theta)));
    return cmul(pulse, carrier);
}

// Folds the carrier's phase at the first grid sample into the result's scale: the cached
// shape only holds the carrier measured from that sample.
void applyCarrierPhase(TimeFuncResult<std::complex<float>>& result, double df, double phase);
void applyCarrierPhase(PlainRun<std::complex<float>>& run, double df, double phase);

// Base of the DRAG pulses: a pulse plus i*coef times its derivative, on a carrier of
// frequency offset df and phase `phase` that refers to absolute time. Both classes share
// their parameters, their record layout (under their own tags) and their complex sampling;
// Derived supplies complexShape.
template <class Derived>
class DragPrimitive : public Defined<Derived, Envelope> {
public:
    struct Record {
        double t0;
        double w;
        float amp;
        double coef;
        double df;
        double phase;
        template <class Archive>
        void fields(Archive& ar) {
            ar(t0, "DRAG t0")(w, "DRAG w")(amp, "DRAG amp")(coef, "DRAG coef")(df, "DRAG df")(
                phase, "DRAG phase");
        }
    };

    Record record() const { return {t0, w, this->amp, coef, df, phase}; }

    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc,
                                                        double shift) const override {
        auto result = Envelope::complexTimeFunc(wc, shift);
        applyCarrierPhase(result, df, phase);
        return result;
    }

    // Its runs carry the carrier's phase at their grid time: a sum may reuse one run for the
    // next only where that phase is exactly 1 (no frequency offset, a phase of +0).
    const Envelope* shiftedPrimitive(double&) const override {
        return df == 0.0 && phase == 0.0 && !std::signbit(phase) ? this : nullptr;
    }

    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override {
        Envelope::plainComplexRun(wc, shift, run);
        applyCarrierPhase(run, df, phase);
        return true;
    }

    double t0;
    double w;
    double coef;
    double df;
    double phase;

protected:
    DragPrimitive(const Record& r, double start, double end)
        : Defined<Derived, Envelope>(start, end, true, r.amp),
          t0(r.t0),
          w(r.w),
          coef(r.coef),
          df(r.df),
          phase(r.phase) {
        this->setShapeKey({{r.w, kTimeQuantum}, {r.coef, kFineQuantum}, {r.df, kTimeQuantum}});
    }
};

}  // namespace pulsewave
