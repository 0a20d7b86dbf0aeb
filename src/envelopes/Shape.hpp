#pragma once

#include <memory>
#include <string>
#include <vector>

#include "envelopes/Differentiable.hpp"
#include "envelopes/Envelope.hpp"
#include "envelopes/ShapeRegistry.hpp"

namespace pulsewave {

// A registered shape function over the half-open span [start, end), zero outside it. The
// function is called on cache misses only, with the in-span sample times relative to start.
class Shape : public Envelope, public Differentiable {
public:
    // Looks `shapeName` up in the registry; throws std::invalid_argument if it is unknown.
    Shape(const std::string& shapeName, double start, double end, float amp,
          std::vector<double> params);

    std::shared_ptr<std::vector<float>> realShape(double offset, std::uint64_t count,
                                                  double resolution) const override;
    std::shared_ptr<std::vector<std::complex<float>>> complexShape(
        double offset, std::uint64_t count, double resolution) const override;
    std::vector<double> derivativeShape(double offset, std::uint64_t count,
                                        double resolution) const override;
    NodeRecord serializeParams() const override;

    const std::string& shapeName() const { return function->name; }
    bool hasDerivative() const { return static_cast<bool>(function->derivative); }

    std::shared_ptr<const ShapeFunction> function;
    std::vector<double> params;

private:
    // Indices [first, last) of the samples inside the span, and their times.
    struct Span {
        std::uint64_t first;
        std::vector<double> times;
    };
    Span span(double offset, std::uint64_t count, double resolution) const;
    std::vector<std::complex<double>> evaluate(const ShapeCallback& fn, const Span& s) const;
};

}  // namespace pulsewave
