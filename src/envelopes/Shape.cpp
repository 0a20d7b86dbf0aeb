/*
 * Turns a function from the shape registry into an envelope. The constructor resolves the name
 * once and builds the key from the function's generation, the span length and the parameters. Each
 * sampling method then takes the same path: span() picks the samples inside the envelope,
 * evaluate() runs the callback on their times, and the values are written back starting at the
 * first index span() found.
 */
#include "envelopes/Shape.hpp"

#include <cstring>

#include "serial/RecordIO.hpp"

namespace pulsewave {

namespace {

// Copies the representation without rounding, so values one bit apart give different keys, and so
// do 0.0 and -0.0.
std::int64_t bitsOf(double v) {
    std::int64_t out;
    std::memcpy(&out, &v, sizeof v);
    return out;
}

}  // namespace

Shape::Shape(const std::string& shapeName, double start, double end, float amp,
             std::vector<double> params)
    : Envelope(start, end, false, amp, "Shape(" + shapeName + ")"),
      function(ShapeRegistry::instance().find(shapeName)),
      params(std::move(params)) {
    isComplexFlag = function->isComplex;
    // Parameters enter the key by their exact bits: their scale is the user's, not ours.
    features = std::make_shared<std::vector<std::int64_t>>();
    // The argument of the same name has been moved from by now, so the member must be read through
    // this->.
    features->reserve(this->params.size() + 2);
    features->push_back(static_cast<std::int64_t>(function->generation));
    // Only the length enters, not start, because the callback sees times relative to start.
    features->push_back(bitsOf(end - start));
    for (const double p : this->params) features->push_back(bitsOf(p));
    envType = EnvType::Shape;
}

Shape::Span Shape::span(double offset, std::uint64_t count, double resolution) const {
    const double length = endTime - startTime;
    Span s{count, {}};
    for (std::uint64_t i = 0; i < count; ++i) {
        const double tau = static_cast<double>(i) * resolution - offset;
        // Written as a negated test so that a NaN time is skipped too.
        if (!(tau >= 0 && length > tau)) continue;
        if (s.times.empty()) s.first = i;
        s.times.push_back(tau);
    }
    return s;
}

// One call covers the whole block; with no times the callback is not called at all.
std::vector<std::complex<double>> Shape::evaluate(const ShapeCallback& fn, const Span& s) const {
    std::vector<std::complex<double>> values(s.times.size());
    if (!s.times.empty()) fn(s.times, params, values.data());
    return values;
}

std::shared_ptr<std::vector<float>> Shape::realShape(double offset, std::uint64_t count,
                                                     double resolution) const {
    // Goes to the base class instead of silently dropping imaginary parts in the loop below.
    if (isComplexFlag) return Envelope::realShape(offset, count, resolution);
    auto out = makeSampleVector<float>(count);
    const Span s = span(offset, count, resolution);
    const auto values = evaluate(function->value, s);
    for (std::size_t k = 0; k < values.size(); ++k)
        (*out)[s.first + k] = static_cast<float>(values[k].real());
    return out;
}

std::shared_ptr<std::vector<std::complex<float>>> Shape::complexShape(double offset,
                                                                      std::uint64_t count,
                                                                      double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    const Span s = span(offset, count, resolution);
    const auto values = evaluate(function->value, s);
    for (std::size_t k = 0; k < values.size(); ++k)
        (*out)[s.first + k] = {static_cast<float>(values[k].real()),
                               static_cast<float>(values[k].imag())};
    return out;
}

// Needs a registered derivative once a sample falls inside the span; hasDerivative() tells whether
// there is one.
std::vector<double> Shape::derivativeShape(double offset, std::uint64_t count,
                                           double resolution) const {
    std::vector<double> out(count, 0.0);
    const Span s = span(offset, count, resolution);
    const auto values = evaluate(function->derivative, s);
    for (std::size_t k = 0; k < values.size(); ++k) out[s.first + k] = values[k].real();
    return out;
}

NodeRecord Shape::serializeParams() const {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(EnvType::Shape));
    appendF64(rec.bytes, startTime);
    appendF64(rec.bytes, endTime);
    appendF32(rec.bytes, amp);
    // Name and parameters vary in length, so each is preceded by its u32 count.
    appendU32(rec.bytes, static_cast<std::uint32_t>(function->name.size()));
    rec.bytes.append(function->name);
    appendU32(rec.bytes, static_cast<std::uint32_t>(params.size()));
    for (const double p : params) appendF64(rec.bytes, p);
    return rec;
}

}  // namespace pulsewave
