#include "module/bindings.hpp"

#include "envelopes/CosineDRAG.hpp"
#include "envelopes/Flattop.hpp"
#include "envelopes/Gaussian.hpp"
#include "envelopes/GaussianDRAG.hpp"
#include "envelopes/Rect.hpp"
#include "envelopes/RippleRect.hpp"
#include "envelopes/Triangle.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

namespace {

// GaussianDRAG and CosineDRAG share their constructor signature.
template <class C>
void registerDrag(py::module_& m, const char* name, const char* initDoc, const char* classDoc) {
    EnvClass<C, Envelope> cls(m, name);
    cls.def(py::init<double, double, float, double, double, double>(), py::arg("t0"), py::arg("w"),
            py::arg("amp"), py::arg("coef"), py::arg("df"), py::arg("phase"), initDoc);
    addPickle<C>(cls);
    cls.doc() = classDoc;
}

}  // namespace

// The docstrings are the module's documented texts and are matched by callers, so they stay
// exactly as written, misspellings ("Mathmatical", "Gaussin", "duriation") and Rect's "start of
// Triangle" included.
void register_primitives(py::module_& m) {
    EnvClass<Gaussian, Envelope> gaussian(m, "Gaussian");
    gaussian.def(
        py::init<double, double, float>(), py::arg("t0"), py::arg("w"), py::arg("amp"),
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
        "is the amplitude.");
    addPickle<Gaussian>(gaussian);
    gaussian.doc() = "Gaussian envelope.";

    registerDrag<GaussianDRAG>(
        m, "GaussianDRAG",
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp is the "
        "amplitude.\nMathmatical formula: [Gaussin(t0, w, amp) + i * coef * GaussinDeriv(t0, w, "
        "amp)] * exp(i * (-2* pi * df * t + phase))",
        "Gaussian envelope shaped with DRAG.");

    registerDrag<CosineDRAG>(
        m, "CosineDRAG",
        "Parameters:\nt0 is the center of Cosine, w is the width of Cosine, and amp is the "
        "amplitude.\nMathmatical formula: [Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, w, "
        "amp)] * exp(i * (-2* pi * df * t + phase))",
        "Cosine envelope shaped with DRAG.");

    EnvClass<Triangle, Envelope> triangle(m, "Triangle");
    triangle.def(py::init<double, double, float, bool>(), py::arg("t0"), py::arg("tlen"),
                 py::arg("amp"), py::arg("fall"),
                 "Parameters:\nt0 is the start of Triangle, tlen is the duriation, amp is the "
                 "amplitude and fall indicates whether the Triangle is falling or rising.");
    addPickle<Triangle>(triangle);
    triangle.doc() = "Triangle envelope.";

    EnvClass<Rect, Envelope> rect(m, "Rect");
    rect.def(py::init<double, double, float>(), py::arg("t0"), py::arg("tlen"), py::arg("amp"),
             "Parameters:\nt0 is the start of Triangle, tlen is the duriation, and amp is the "
             "amplitude.");
    addPickle<Rect>(rect);
    rect.doc() = "Rectangular envelope.";

    EnvClass<Flattop, Envelope> flattop(m, "Flattop");
    flattop.def(py::init<double, double, double, double, float>(), py::arg("t0"), py::arg("tlen"),
                py::arg("w_left"), py::arg("w_right"), py::arg("amp"),
                "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
                "amplitude.\nw_left(w_right) is the width of Gaussian kernel to convolve the "
                "left(right) edge of Rect.");
    addPickle<Flattop>(flattop);
    flattop.doc() = "Rectangular envelope convolved with Gaussian kernel.";

    EnvClass<RippleRect, Envelope> ripple(m, "RippleRect");
    ripple.def(py::init<double, double, float, double, double, double, double, double>(),
               py::arg("t0"), py::arg("tlen"), py::arg("amp"), py::arg("w"), py::arg("ripple0"),
               py::arg("ripple1"), py::arg("ripple2"), py::arg("ripple3"),
               "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
               "amplitude.\nripple0, ripple1, ripple2, ripple3 describe the ripples of the "
               "Rect.\nw is the width of Gaussian kernel to convolve the Rect.");
    addPickle<RippleRect>(ripple);
    ripple.doc() = "Rectangular envelope with ripples convolved with Gaussian kernel.";
}

}  // namespace pulsewave
