#pragma once

#include <memory>
#include <string>
#include <vector>

#include "envelopes/base/Differentiable.hpp"
#include "envelopes/base/Envelope.hpp"
#include "envelopes/primitives/ShapeRegistry.hpp"

namespace pulsewave {

// A registered shape function over the half-open span [start, end), zero outside it. The
// function is called on cache misses only, with the in-span sample times relative to start.
class Shape : public Defined<Shape, Envelope>, public Differentiable {
public:
    static constexpr NodeInfo kInfo{EnvType::Shape, "Shape"};
    // The shape's name and its parameters follow their counts.
    struct Record {
        double start;
        double end;
        float amp;
        std::uint32_t nameLength;
        std::string name;
        std::uint32_t paramCount;
        std::vector<double> params;
        template <class Archive>
        void fields(Archive& ar) {
            ar(start, "Shape start")(end, "Shape end")(amp, "Shape amp")(nameLength,
                                                                         "Shape name length");
            ar.array(name, nameLength, "Shape name")(paramCount, "Shape parameter count");
            ar.array(params, paramCount, "Shape parameter list");
        }
    };

    // Looks `shapeName` up in the registry; throws std::invalid_argument if it is unknown.
    Shape(const std::string& shapeName, double start, double end, float amp,
          std::vector<double> params);
    // From bytes: an unregistered name is refused with std::runtime_error naming it.
    static EnvPtr make(const Record& r);
    Record record() const;

    std::shared_ptr<Samples<float>> realShape(double offset, std::uint64_t count,
                                              double resolution) const override;
    std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset, std::uint64_t count,
                                                               double resolution) const override;
    std::vector<double> derivativeShape(double offset, std::uint64_t count,
                                        double resolution) const override;

    const std::string& shapeName() const { return function->name; }
    bool hasDerivative() const { return static_cast<bool>(function->derivative); }

    std::shared_ptr<const ShapeFunction> function;
    std::vector<double> params;

private:
    // The samples inside [start, end): a contiguous run of the grid, tau rising with i.
    ShapeTimes span(double offset, std::uint64_t count, double resolution) const;
    // The function's values at the span's times: one double per time, two for a complex shape.
    Samples<double> evaluate(const ShapeCallback& fn, const ShapeTimes& s) const;
};

}  // namespace pulsewave
