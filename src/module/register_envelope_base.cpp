/*
 * Defines the Python face of every envelope: its time range, arithmetic operators, shift and repr.
 * The operators sit on AbstractEnvelope, so classes bound beneath it inherit them. Operations fall
 * into three groups: cheap queries and scalar addition run directly, operators joining two
 * envelopes run inside changingGraph, and operations that may walk a graph go through walking,
 * which decides whether to release the GIL.
 */
#include "module/bindings.hpp"

#include "envelopes/base/Envelope.hpp"
#include "module/ComplexArgs.hpp"
#include "module/NativeCall.hpp"
#include "module/pickle.hpp"

namespace pulsewave {

namespace {
const EnvPtr& self(const EnvPtr& s) { return requireEnvelope(s, "self"); }
const EnvPtr& operand(const EnvPtr& o) { return requireEnvelope(o, "operand"); }

// A composite walks its graph; a primitive answers at once, not worth releasing the GIL.
template <class Walk>
auto walking(const EnvPtr& s, Walk walk) {
    // Calling self(s) here also covers the walk that follows: the lambdas passed in use s->
    // without a check of their own, so this line has to come first.
    if (self(s)->linkCount() == 0) return walk();
    return withoutGil(walk);
}
}  // namespace

void register_envelope_base(py::module_& m) {
    EnvClass<AbstractEnvelope> base(m, "AbstractEnvelope");
    addReduce(base);
    base.def("start", [](const EnvPtr& s) { return self(s)->start(); })
        .def("end", [](const EnvPtr& s) { return self(s)->end(); })
        .def("is_complex", [](const EnvPtr& s) { return self(s)->is_complex(); })
        .def("__add__", [](const EnvPtr& s, double x) { return self(s)->radd(x); })
        .def("__add__",
             [](const EnvPtr& s, const EnvPtr& o) {
                 // The object expression is evaluated before the argument, so self is checked, and
                 // reported, before the operand.
                 return changingGraph([&] { return self(s)->add(operand(o)); });
             })
        .def("__radd__", [](const EnvPtr& s, double x) { return self(s)->radd(x); })
        .def("__radd__",
             [](const EnvPtr& s, const EnvPtr& o) {
                 return changingGraph([&] { return self(s)->add(operand(o)); });
             })
        .def("__iadd__",
             [](const EnvPtr& s, const EnvPtr& o) {
                 return changingGraph([&] { return self(s)->iadd(operand(o)); });
             })
        .def("__mul__",
             [](const EnvPtr& s, float x) { return walking(s, [&] { return s->mulReal(x); }); })
        .def("__mul__",
             [](const EnvPtr& s, ComplexArg c) {
                 return walking(s, [&] { return s->mulComplex(c.value); });
             })
        .def("__rmul__",
             [](const EnvPtr& s, float x) { return walking(s, [&] { return s->mulReal(x); }); })
        .def("__rmul__",
             [](const EnvPtr& s, ComplexArg c) {
                 return walking(s, [&] { return s->mulComplex(c.value); });
             })
        .def("__rshift__",
             [](const EnvPtr& s, double dt) { return walking(s, [&] { return s->shift(dt); }); })
        .def("__repr__", [](const EnvPtr& s) { return walking(s, [&] { return s->repr(); }); });
    // Adds no methods of its own, as the operators are inherited. pybind11 needs the base
    // registered before a class derived from it, so this line must stay after the one that creates
    // base.
    EnvClass<Envelope, AbstractEnvelope>(m, "Envelope");
}

}  // namespace pulsewave
