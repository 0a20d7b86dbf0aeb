#include "envelopes/primitives/Derivatives.hpp"

#include <cmath>
#include <stdexcept>

#include "envelopes/base/Differentiable.hpp"
#include "envelopes/primitives/Flattop.hpp"
#include "envelopes/primitives/Gaussian.hpp"
#include "envelopes/primitives/Rect.hpp"
#include "envelopes/primitives/Shape.hpp"
#include "envelopes/primitives/Triangle.hpp"
#include "kernels/ShapeMath.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

namespace {

// The derivatives of the first primitives, written beside them rather than in them.
// Rect's edges are jumps: its derivative is 0 wherever it exists, as is a held Sampled's.
template <class F>
std::vector<double> tabulate(double offset, std::uint64_t count, double resolution, F f) {
    std::vector<double> out(count);
    for (std::uint64_t i = 0; i < count; ++i)
        out[i] = f(static_cast<double>(i) * resolution - offset);
    return out;
}

std::vector<double> gaussianDerivative(const Gaussian& g, double offset, std::uint64_t count,
                                       double resolution) {
    const double c = 3 * g.w;
    const double s2 = g.sigma * g.sigma;
    return tabulate(offset, count, resolution, [&](double tau) {
        const double x = tau - c;
        return -x / s2 * std::exp(-(x * x) / ((g.sigma + g.sigma) * g.sigma));
    });
}

std::vector<double> triangleDerivative(const Triangle& t, double offset, std::uint64_t count,
                                       double resolution) {
    const double slope = (t.fall ? -1.0 : 1.0) / t.tlen;
    return tabulate(offset, count, resolution,
                    [&](double tau) { return slope * insideSpan(tau, t.tlen); });
}

std::vector<double> flattopDerivativeShape(const Flattop& f, double offset, std::uint64_t count,
                                           double resolution) {
    const double c = f.w_left * 3;
    return tabulate(offset, count, resolution, [&](double tau) {
        return flattopDerivative(tau - c, f.tlen, f.kLeft, f.kRight);
    });
}

}  // namespace

void requireDerivative(const AbstractEnvelope& env) {
    const std::string what = "drag(" + env.repr() + ", beta): ";
    if (env.is_complex())
        throw std::invalid_argument(what + "the envelope is complex; drag needs a real one.");
    if (const auto* shape = dynamic_cast<const Shape*>(&env)) {
        if (!shape->hasDerivative())
            throw std::invalid_argument(what + "shape '" + shape->shapeName() +
                                        "' was registered without a derivative; register it "
                                        "with register_shape(name, fn, derivative=dfn).");
        return;
    }
    switch (env.envType) {
        case EnvType::Gaussian:
        case EnvType::Triangle:
        case EnvType::Rect:
        case EnvType::Flattop:
            return;
        default:
            break;
    }
    if (dynamic_cast<const Differentiable*>(&env)) return;
    throw std::invalid_argument(what + "there is no closed-form derivative for " + env.repr() +
                                ".");
}

std::vector<double> derivativeShape(const Envelope& env, double offset, std::uint64_t count,
                                    double resolution) {
    switch (env.envType) {
        case EnvType::Gaussian:
            return gaussianDerivative(static_cast<const Gaussian&>(env), offset, count, resolution);
        case EnvType::Triangle:
            return triangleDerivative(static_cast<const Triangle&>(env), offset, count, resolution);
        case EnvType::Rect:
            return std::vector<double>(count, 0.0);
        case EnvType::Flattop:
            return flattopDerivativeShape(static_cast<const Flattop&>(env), offset, count,
                                          resolution);
        default:
            return dynamic_cast<const Differentiable&>(env).derivativeShape(offset, count,
                                                                            resolution);
    }
}

}  // namespace pulsewave
