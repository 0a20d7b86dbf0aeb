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

namespace {

// GaussianDRAG and CosineDRAG share their constructor signature.
template <class C>
void registerDrag(py::module_& m, const char* initDoc, const char* classDoc) {
    auto cls = bindNode<C, Envelope>(m);
    cls.def(py::init<double, double, float, double, double, double>(), py::arg("t0"), py::arg("w"),
            py::arg("amp"), py::arg("coef"), py::arg("df"), py::arg("phase"), initDoc);
    addPickle<C>(cls);
    cls.doc() = classDoc;
}

}  // namespace

void register_primitives(py::module_& m) {
    auto gaussian = bindNode<Gaussian, Envelope>(m);
    gaussian.def(
        py::init<double, double, float>(), py::arg("t0"), py::arg("w"), py::arg("amp"),
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
        "is the amplitude.");
    addPickle<Gaussian>(gaussian);
    gaussian.doc() = "Gaussian envelope.";

    registerDrag<GaussianDRAG>(
        m,
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp is the "
        "amplitude.\nMathmatical formula: [Gaussin(t0, w, amp) + i * coef * GaussinDeriv(t0, w, "
        "amp)] * exp(i * (-2* pi * df * t + phase))",
        "Gaussian envelope shaped with DRAG.");

    registerDrag<CosineDRAG>(
        m,
        "Parameters:\nt0 is the center of Cosine, w is the width of Cosine, and amp is the "
        "amplitude.\nMathmatical formula: [Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, w, "
        "amp)] * exp(i * (-2* pi * df * t + phase))",
        "Cosine envelope shaped with DRAG.");

    auto triangle = bindNode<Triangle, Envelope>(m);
    triangle.def(py::init<double, double, float, bool>(), py::arg("t0"), py::arg("tlen"),
                 py::arg("amp"), py::arg("fall"),
                 "Parameters:\nt0 is the start of Triangle, tlen is the duriation, amp is the "
                 "amplitude and fall indicates whether the Triangle is falling or rising.");
    addPickle<Triangle>(triangle);
    triangle.doc() = "Triangle envelope.";

    auto rect = bindNode<Rect, Envelope>(m);
    rect.def(py::init<double, double, float>(), py::arg("t0"), py::arg("tlen"), py::arg("amp"),
             "Parameters:\nt0 is the start of Triangle, tlen is the duriation, and amp is the "
             "amplitude.");
    addPickle<Rect>(rect);
    rect.doc() = "Rectangular envelope.";

    auto flattop = bindNode<Flattop, Envelope>(m);
    flattop.def(py::init<double, double, double, double, float>(), py::arg("t0"), py::arg("tlen"),
                py::arg("w_left"), py::arg("w_right"), py::arg("amp"),
                "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
                "amplitude.\nw_left(w_right) is the width of Gaussian kernel to convolve the "
                "left(right) edge of Rect.");
    addPickle<Flattop>(flattop);
    flattop.doc() = "Rectangular envelope convolved with Gaussian kernel.";

    auto ripple = bindNode<RippleRect, Envelope>(m);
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
