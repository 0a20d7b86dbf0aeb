/*
 * Exposes seven envelope classes to Python through one helper, bindPrimitive, called with the
 * constructor's C++ types, a parameter text, a class text and the argument names. Names follow the
 * order of the constructor types, and the two lists have to be edited together. Several
 * neighbouring parameters are plain doubles, so the compiler does not notice when two names are
 * swapped.
 */
#include "module/bindings.hpp"

#include "envelopes/primitives/CosineDRAG.hpp"
#include "envelopes/primitives/Flattop.hpp"
#include "envelopes/primitives/Gaussian.hpp"
#include "envelopes/primitives/GaussianDRAG.hpp"
#include "envelopes/primitives/Rect.hpp"
#include "envelopes/primitives/RippleRect.hpp"
#include "envelopes/primitives/Triangle.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

// The docstrings are the module's own texts, odd spellings included: kept verbatim.
void register_primitives(py::module_& m) {
    bindPrimitive<Gaussian>(
        m, py::init<double, double, float>(),
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
        "is the amplitude.",
        "Gaussian envelope.", "t0", "w", "amp");

    // By the documented formula, coef = 0, df = 0 and phase = 0 leave the plain Gaussian. The
    // minus sign sets the direction of rotation: df = 0.25, t = 1, phase = 0 gives exp(-i pi/2) =
    // -i.
    bindPrimitive<GaussianDRAG>(
        m, py::init<double, double, float, double, double, double>(),
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp is the "
        "amplitude.\nMathmatical formula: [Gaussin(t0, w, amp) + i * coef * GaussinDeriv(t0, w, "
        "amp)] * exp(i * (-2* pi * df * t + phase))",
        "Gaussian envelope shaped with DRAG.", "t0", "w", "amp", "coef", "df", "phase");

    bindPrimitive<CosineDRAG>(
        m, py::init<double, double, float, double, double, double>(),
        "Parameters:\nt0 is the center of Cosine, w is the width of Cosine, and amp is the "
        "amplitude.\nMathmatical formula: [Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, w, "
        "amp)] * exp(i * (-2* pi * df * t + phase))",
        "Cosine envelope shaped with DRAG.", "t0", "w", "amp", "coef", "df", "phase");

    bindPrimitive<Triangle>(
        m, py::init<double, double, float, bool>(),
        "Parameters:\nt0 is the start of Triangle, tlen is the duriation, amp is the "
        "amplitude and fall indicates whether the Triangle is falling or rising.",
        "Triangle envelope.", "t0", "tlen", "amp", "fall");

    bindPrimitive<Rect>(m, py::init<double, double, float>(),
                        "Parameters:\nt0 is the start of Triangle, tlen is the duriation, and amp "
                        "is the amplitude.",
                        "Rectangular envelope.", "t0", "tlen", "amp");

    // The amplitude comes last here, after both edge widths, as the lone float in the type list
    // shows. A positional call written in Rect's order would put its amplitude into w_left.
    bindPrimitive<Flattop>(m, py::init<double, double, double, double, float>(),
                           "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp "
                           "is the amplitude.\nw_left(w_right) is the width of Gaussian kernel to "
                           "convolve the left(right) edge of Rect.",
                           "Rectangular envelope convolved with Gaussian kernel.", "t0", "tlen",
                           "w_left", "w_right", "amp");

    // The kernel width w is the fourth argument, ahead of the four ripples, although the text
    // describes it after them.
    bindPrimitive<RippleRect>(
        m, py::init<double, double, float, double, double, double, double, double>(),
        "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
        "amplitude.\nripple0, ripple1, ripple2, ripple3 describe the ripples of the "
        "Rect.\nw is the width of Gaussian kernel to convolve the Rect.",
        "Rectangular envelope with ripples convolved with Gaussian kernel.", "t0", "tlen", "amp",
        "w", "ripple0", "ripple1", "ripple2", "ripple3");
}

}  // namespace pulsewave
