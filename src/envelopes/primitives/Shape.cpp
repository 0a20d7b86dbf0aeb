#include "envelopes/primitives/Shape.hpp"

#include <algorithm>
#include <cstring>

#include <stdexcept>

namespace pulsewave {

namespace {

std::int64_t bitsOf(double v) {
    std::int64_t out;
    std::memcpy(&out, &v, sizeof v);
    return out;
}

}  // namespace

Shape::Shape(const std::string& shapeName, double start, double end, float amp,
             std::vector<double> params)
    : Defined(start, end, false, amp),
      function(ShapeRegistry::instance().find(shapeName)),
      params(std::move(params)) {
    // Each registered shape is its own first cache key, and says so in repr.
    name = "Shape(" + shapeName + ")";
    isComplexFlag = function->isComplex;
    // Parameters enter the key by their exact bits: their scale is the user's, not ours.
    features = std::make_shared<std::vector<std::int64_t>>();
    features->reserve(this->params.size() + 2);
    features->push_back(static_cast<std::int64_t>(function->generation));
    features->push_back(bitsOf(end - start));
    for (const double p : this->params) features->push_back(bitsOf(p));
}

Shape::Span Shape::span(double offset, std::uint64_t count, double resolution) const {
    const double length = endTime - startTime;
    const auto tau = [&](std::uint64_t i) { return static_cast<double>(i) * resolution - offset; };
    std::uint64_t first = 0;
    while (first < count && !(tau(first) >= 0 && length > tau(first))) ++first;
    std::uint64_t last = first;
    while (last < count && tau(last) >= 0 && length > tau(last)) ++last;
    Span s{first, std::vector<double>(last - first)};
    for (std::uint64_t i = first; i < last; ++i) s.times[i - first] = tau(i);
    return s;
}

std::vector<double> Shape::evaluate(const ShapeCallback& fn, const Span& s) const {
    std::vector<double> values(s.times.size() * (isComplexFlag ? 2 : 1));
    if (!s.times.empty()) fn(s.times, params, values.data());
    return values;
}

std::shared_ptr<std::vector<float>> Shape::realShape(double offset, std::uint64_t count,
                                                     double resolution) const {
    if (isComplexFlag) return Envelope::realShape(offset, count, resolution);
    auto out = makeSampleVector<float>(count);
    const Span s = span(offset, count, resolution);
    const auto values = evaluate(function->value, s);
    float* dst = out->data() + s.first;
    for (std::size_t k = 0; k < values.size(); ++k) dst[k] = static_cast<float>(values[k]);
    return out;
}

std::shared_ptr<std::vector<std::complex<float>>> Shape::complexShape(double offset,
                                                                      std::uint64_t count,
                                                                      double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    const Span s = span(offset, count, resolution);
    const auto values = evaluate(function->value, s);
    const std::size_t step = isComplexFlag ? 2 : 1;
    for (std::size_t k = 0; k < s.times.size(); ++k)
        (*out)[s.first + k] = {static_cast<float>(values[k * step]),
                               isComplexFlag ? static_cast<float>(values[k * step + 1]) : 0.0f};
    return out;
}

// Only real shapes reach here (drag refuses complex envelopes).
std::vector<double> Shape::derivativeShape(double offset, std::uint64_t count,
                                           double resolution) const {
    std::vector<double> out(count, 0.0);
    const Span s = span(offset, count, resolution);
    const auto values = evaluate(function->derivative, s);
    std::copy(values.begin(), values.end(), out.begin() + static_cast<std::ptrdiff_t>(s.first));
    return out;
}

EnvPtr Shape::make(const Record& r) {
    try {
        return std::make_shared<Shape>(r.name, r.start, r.end, r.amp, r.params);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("Serialized envelope has a Shape record that cannot "
                                             "be built: ") +
                                 e.what());
    }
}

Shape::Record Shape::record() const {
    return {startTime,
            endTime,
            amp,
            static_cast<std::uint32_t>(function->name.size()),
            function->name,
            static_cast<std::uint32_t>(params.size()),
            params};
}

}  // namespace pulsewave
