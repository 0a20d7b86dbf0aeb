/*
 * Binds the envelopes built from sample arrays, window formulas, Python functions and derivatives,
 * together with the functions register_shape and drag. Window classes go through bindPrimitive in
 * one call, while Sampled, Shape and Drag are opened with bindNode and then given their
 * properties, pickling and class text step by step. A Python function reaches a Shape by name:
 * register_shape wraps it and stores it in the ShapeRegistry singleton, and the Shape constructor
 * takes that name. The name therefore has to be registered before an envelope uses it.
 */
#include "module/bindings.hpp"

#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "envelopes/primitives/Blackman.hpp"
#include "envelopes/primitives/Drag.hpp"
#include "envelopes/primitives/FlattopDRAG.hpp"
#include "envelopes/primitives/Hann.hpp"
#include "envelopes/primitives/Kaiser.hpp"
#include "envelopes/primitives/Sampled.hpp"
#include "envelopes/primitives/Sech.hpp"
#include "envelopes/primitives/Shape.hpp"
#include "envelopes/primitives/SuperGaussian.hpp"
#include "module/ArrayArgs.hpp"
#include "module/ShapeCallback.hpp"
#include "module/pickle.hpp"
#include "transform/DragTransform.hpp"

namespace pulsewave {

namespace {

// Complex arrays become complex64, everything else float32; the data is copied in.
std::shared_ptr<Sampled> makeSampled(double start, const py::object& values, double dt,
                                     const std::string& interpolation) {
    const Interpolation kind = parseInterpolation(interpolation);
    // Converting to an array first lets NumPy settle the element type for lists as well: [1, 2]
    // has an integer type and takes the float32 branch below, [1, 2j] has kind 'c' and takes the
    // complex64 one.
    const py::array samples = py::array::ensure(values);
    if (!samples) throw py::error_already_set();
    if (samples.dtype().kind() == 'c')
        return std::make_shared<Sampled>(
            start, copyArray(ArrayArg<std::complex<float>>::ensure(samples), "samples"), dt, kind);
    const auto real = ArrayArg<float>::ensure(samples);
    if (!real) throw py::error_already_set();
    return std::make_shared<Sampled>(start, copyArray(real, "samples"), dt, kind);
}

// The samples live in one of two vectors, and a null realSamples means that complexSamples holds
// them. No base object is passed to array_t, so NumPy copies the data: writing to the returned
// array leaves the envelope unchanged, and the array may outlive it.
py::array sampledArray(const Sampled& s) {
    if (s.realSamples)
        return py::array_t<float>(static_cast<py::ssize_t>(s.size()), s.realSamples->data());
    return py::array_t<std::complex<float>>(static_cast<py::ssize_t>(s.size()),
                                            s.complexSamples->data());
}

void registerSampled(py::module_& m) {
    auto cls = bindNode<Sampled, Envelope>(m);
    // A factory stands in for a constructor because the element type of the array, known at run
    // time, picks the Sampled overload. As documented, start = 10, dt = 0.5 and four samples give
    // the times 10, 10.5, 11 and 11.5 and the extent [10, 12), one dt past the last sample.
    cls.def(py::init(&makeSampled), py::arg("start"), py::arg("samples"), py::arg("dt"),
            py::arg("interpolation") = "linear",
            "Parameters:\nstart is the time of the first sample, samples a one-dimensional real "
            "(float32) or complex (complex64) array, copied in, dt the time between samples, and "
            "interpolation 'hold', 'linear' or 'cubic'.\nSample k stands for start + k*dt; the "
            "extent is [start, start + len(samples)*dt).");
    cls.def_property_readonly("samples", &sampledArray, "A copy of the samples.");
    cls.def_property_readonly("dt", [](const Sampled& s) { return s.dt; });
    // Returns the name as text, the form the constructor takes, so Python needs no binding for the
    // Interpolation enum.
    cls.def_property_readonly("interpolation", [](const Sampled& s) {
        return std::string(interpolationName(s.interpolation));
    });
    addPickle<Sampled>(cls);
    cls.doc() = "Envelope given by samples with their own time step, resampled onto any grid.";
}

void registerWindows(py::module_& m) {
    // At t - t0 = w/2 the documented argument is acosh(2), hence the value 1/2. At the cut, 6 w
    // out, it is about 2.7e-7 of the peak.
    bindPrimitive<Sech>(
        m, py::init<double, double, float>(),
        "Parameters:\nt0 is the center, w the full width at half maximum, and amp the "
        "amplitude.\nsech(2 acosh(2) (t - t0) / w), cut at t0 +- 6 w.",
        "Hyperbolic secant envelope.", "t0", "w", "amp");
    bindPrimitive<Hann>(m, py::init<double, double, float>(),
                        "Parameters:\nt0 is the start, tlen the duration, and amp the amplitude.\n"
                        "0.5 - 0.5 cos(2 pi x), x = (t - t0) / tlen in [0, 1].",
                        "Raised cosine (Hann window) envelope.", "t0", "tlen", "amp");
    // The coefficients give 0.42 - 0.5 + 0.08 = 0 at both ends and 0.42 + 0.5 + 0.08 = 1 in the
    // middle.
    bindPrimitive<Blackman>(
        m, py::init<double, double, float>(),
        "Parameters:\nt0 is the start, tlen the duration, and amp the amplitude.\n"
        "0.42 - 0.5 cos(2 pi x) + 0.08 cos(4 pi x), x = (t - t0) / tlen in [0, 1].",
        "Blackman window envelope.", "t0", "tlen", "amp");
    // Unlike Hann and Blackman, the ends do not reach zero: at x = 0 the formula gives 1 /
    // I0(beta). With beta = 0 it is flat at 1.
    bindPrimitive<Kaiser>(
        m, py::init<double, double, float, double>(),
        "Parameters:\nt0 is the start, tlen the duration, amp the amplitude and beta the shape "
        "parameter.\nI0(beta sqrt(1 - (2x - 1)^2)) / I0(beta), x = (t - t0) / tlen in [0, 1].",
        "Kaiser window envelope.", "t0", "tlen", "amp", "beta");
    // The width holds for any positive order: at t - t0 = w/2 the power is 1 and the value 1/2.
    // The cut lies where the power reaches 36, which for order 1 is 3 w from the center.
    bindPrimitive<SuperGaussian>(
        m, py::init<double, double, float, double>(),
        "Parameters:\nt0 is the center, w the full width at half maximum, amp the amplitude "
        "and order the order (1 is the Gaussian).\nexp(-ln 2 |2 (t - t0) / w|^(2 order)), cut "
        "where it falls to 2^-36.",
        "Super-Gaussian envelope.", "t0", "w", "amp", "order");
    bindPrimitive<FlattopDRAG>(
        m, py::init<double, double, double, double, float, double>(),
        "Parameters:\nas Flattop, and coef the DRAG coefficient.\nFlattop(t) + i * coef * "
        "dFlattop/dt.",
        "Flattop envelope whose edges carry a DRAG term.", "t0", "tlen", "w_left", "w_right", "amp",
        "coef");
}

void registerShapeFunctions(py::module_& m) {
    m.def(
        "register_shape",
        [](const std::string& name, const py::object& fn, const py::object& derivative,
           bool isComplex) {
            // Checked at registration, so a wrong argument, None included, is reported with the
            // shape's name here instead of when an envelope is first sampled.
            if (!PyCallable_Check(fn.ptr()))
                throw py::type_error("register_shape: fn for '" + name + "' is not callable.");
            // Stays default-constructed when no derivative is given, and is handed to the registry
            // in that state.
            ShapeCallback d;
            if (!derivative.is_none()) {
                if (!PyCallable_Check(derivative.ptr()))
                    throw py::type_error("register_shape: derivative for '" + name +
                                         "' is not callable.");
                d = pythonShapeCallback(derivative, name, "derivative", isComplex);
            }
            // Runs after both callable checks, so a call rejected by them leaves an earlier
            // registration of the name in place. The one isComplex flag goes to the registry and
            // to both callbacks: function and derivative share a result type.
            ShapeRegistry::instance().add(name, isComplex,
                                          pythonShapeCallback(fn, name, "function", isComplex),
                                          std::move(d));
        },
        py::arg("name"), py::arg("fn"), py::arg("derivative") = py::none(),
        py::arg("is_complex") = false,
        "Registers fn(t, *params) under name for Shape: t is a float64 array of times relative "
        "to the start, the result one value per time. derivative(t, *params), if given, is "
        "d/dt of it (for drag). Registering a name again replaces its function for envelopes "
        "made afterwards.");

    auto shape = bindNode<Shape, Envelope>(m);
    shape.def(py::init<const std::string&, double, double, float, std::vector<double>>(),
              py::arg("name"), py::arg("start"), py::arg("end"), py::arg("amp"),
              py::arg("params") = std::vector<double>{},
              "Parameters:\nname is a name given to register_shape, the envelope spans "
              "[start, end), amp is the amplitude and params the extra arguments of the "
              "function.");
    shape.def_property_readonly("name", [](const Shape& s) { return s.shapeName(); });
    // The lambda returns the vector by value, so Python gets a new list on each read, and changing
    // that list does not alter the envelope.
    shape.def_property_readonly("params", [](const Shape& s) { return s.params; });
    addPickle<Shape>(shape);
    shape.doc() = "Envelope given by a function registered with register_shape.";
}

void registerDrag(py::module_& m) {
    // No constructor is added here, since the drag function below is the way to make one from
    // Python.
    auto cls = bindNode<Drag, Envelope>(m);
    addPickle<Drag>(cls);
    cls.doc() = "A real primitive plus i * beta times its time derivative; made by drag().";
    // none(false) makes pybind11 refuse None before the lambda runs. As the derivative is per unit
    // of time, beta is itself a time in the envelope's unit: a slope of 0.02 with beta = 5 adds an
    // imaginary part of 0.1.
    m.def(
        "drag", [](const EnvPtr& env, double beta) { return drag(requireEnvelope(env), beta); },
        py::arg("env").none(false), py::arg("beta"),
        "The complex envelope env + i * beta * d(env)/dt of a real envelope, the derivative "
        "taken in the envelope's own time unit.");
}

}  // namespace

void register_shapes(py::module_& m) {
    registerSampled(m);
    registerWindows(m);
    registerShapeFunctions(m);
    registerDrag(m);
}

}  // namespace pulsewave
