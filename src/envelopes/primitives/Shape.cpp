#include "envelopes/primitives/Shape.hpp"
#include "common/NodePool.hpp"
#include "common/SameBits.hpp"

#include <algorithm>
#include <cmath>

#include <stdexcept>

namespace pulsewave {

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
    features->push_back(bitsOf<std::int64_t>(end - start));
    for (const double p : this->params) features->push_back(bitsOf<std::int64_t>(p));
}

// With offset 0.5, resolution 1, length 3 and count 6 the times are -0.5, 0.5, 1.5, 2.5, 3.5, 4.5;
// the guesses are 1 and 4, giving first 1 and count 3.
ShapeTimes Shape::span(double offset, std::uint64_t count, double resolution) const {
    const double length = endTime - startTime;
    const ShapeTimes grid{0, count, offset, resolution};
    const auto inside = [&](std::uint64_t i) { return grid[i] >= 0 && length > grid[i]; };
    // Start from the arithmetic estimate of each end, then settle it by the test itself.
    const auto guess = [&](double t) {
        // The bound of 9e18 keeps the cast within 64 bits even for infinity; a NaN fails i > 0 and
        // gives 0.
        const double i = std::ceil((t + offset) / resolution);
        return i > 0 ? std::min(static_cast<std::uint64_t>(std::fmin(i, 9e18)), count)
                     : std::uint64_t{0};
    };
    // Division and multiplication round differently, so the guess can miss by a sample; the loops
    // move it either way. If no sample is inside, first ends at count.
    std::uint64_t first = guess(0.0);
    while (first > 0 && inside(first - 1)) --first;
    while (first < count && !inside(first)) ++first;
    // The max keeps last - first from wrapping below zero.
    std::uint64_t last = std::max(first, guess(length));
    while (last > first && !inside(last - 1)) --last;
    while (last < count && inside(last)) ++last;
    return {first, last - first, offset, resolution};
}

Samples<double> Shape::evaluate(const ShapeCallback& fn, const ShapeTimes& s) const {
    // The function writes every value: no zeros first.
    Samples<double> values(SampleAllocator<double>::leavingUnset());
    values.resize(s.count * (isComplexFlag ? 2 : 1));
    if (s.count != 0) fn(s, params, ShapeValues{values.data(), nullptr});
    return values;
}

// The shape is made unset and written once: zeros before and after the span, and inside it
// the function's values, rounded as they are copied from what it returned.
std::shared_ptr<Samples<float>> Shape::realShape(double offset, std::uint64_t count,
                                                 double resolution) const {
    if (isComplexFlag) return Envelope::realShape(offset, count, resolution);
    auto out = makeSampleVector<float>(count, true);
    const ShapeTimes s = span(offset, count, resolution);
    float* dst = out->data();
    std::fill(dst, dst + s.first, 0.0f);
    if (s.count != 0) function->value(s, params, ShapeValues{nullptr, dst + s.first});
    std::fill(dst + s.first + s.count, dst + count, 0.0f);
    return out;
}

std::shared_ptr<Samples<std::complex<float>>> Shape::complexShape(double offset,
                                                                  std::uint64_t count,
                                                                  double resolution) const {
    auto out = makeSampleVector<std::complex<float>>(count);
    const ShapeTimes s = span(offset, count, resolution);
    const auto values = evaluate(function->value, s);
    const std::size_t step = isComplexFlag ? 2 : 1;
    for (std::size_t k = 0; k < s.count; ++k)
        (*out)[s.first + k] = {static_cast<float>(values[k * step]),
                               isComplexFlag ? static_cast<float>(values[k * step + 1]) : 0.0f};
    return out;
}

// Only real shapes reach here (drag refuses complex envelopes).
std::vector<double> Shape::derivativeShape(double offset, std::uint64_t count,
                                           double resolution) const {
    std::vector<double> out(count, 0.0);
    const ShapeTimes s = span(offset, count, resolution);
    // Needs a registered derivative, which hasDerivative tells: calling an empty std::function
    // throws std::bad_function_call.
    const auto values = evaluate(function->derivative, s);
    std::copy(values.begin(), values.end(), out.begin() + static_cast<std::ptrdiff_t>(s.first));
    return out;
}

EnvPtr Shape::make(const Record& r) {
    try {
        return makeNode<Shape>(r.name, r.start, r.end, r.amp, r.params);
    } catch (const std::invalid_argument& e) {
        // Callers reading bytes get std::runtime_error for an unknown name; exceptions other than
        // std::invalid_argument pass through unchanged.
        throw std::runtime_error(std::string("Serialized envelope has a Shape record that cannot "
                                             "be built: ") +
                                 e.what());
    }
}

// Stores function->name, which make can look up again, not the member name, which holds the
// "Shape(...)" text.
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
