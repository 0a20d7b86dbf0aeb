/*
 * Decides which envelopes can be differentiated and tabulates the time derivative of their shape,
 * without the amplitude. requireDerivative is the gate and must accept an envelope before
 * derivativeShape is called on it. derivativeShape then picks a closed form by envType, and hands
 * types without a case of their own to the Differentiable interface. The closed forms share
 * tabulate, which turns sample indices into times from the envelope's start.
 */
#include "envelopes/primitives/Derivatives.hpp"

#include <cmath>
#include <stdexcept>

#include "common/Constants.hpp"
#include "envelopes/base/Differentiable.hpp"
#include "envelopes/primitives/Flattop.hpp"
#include "envelopes/primitives/Gaussian.hpp"
#include "envelopes/primitives/Rect.hpp"
#include "envelopes/primitives/RippleRect.hpp"
#include "envelopes/primitives/Shape.hpp"
#include "envelopes/primitives/Triangle.hpp"
#include "kernels/CerfAdapter.h"
#include "kernels/ShapeMath.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

namespace {

// The derivatives of the first primitives, written beside them rather than in them.
// Rect's edges are jumps: its derivative is 0 wherever it exists, as is a held Sampled's.
template <class F>
std::vector<double> tabulate(double offset, std::uint64_t count, double resolution, F f) {
    std::vector<double> out(count);
    // tau counts from the envelope's start, which lies offset after sample 0: offset 0.25 and
    // resolution 1 give tau = -0.25, 0.75, 1.75.
    for (std::uint64_t i = 0; i < count; ++i)
        out[i] = f(static_cast<double>(i) * resolution - offset);
    return out;
}

std::vector<double> gaussianDerivative(const Gaussian& g, double offset, std::uint64_t count,
                                       double resolution) {
    // The peak sits 3 w after the start. The slope there is 0, and with sigma 2 it is -0.5 *
    // exp(-0.5), about -0.303, at x = 2.
    const double c = 3 * g.w;
    const double s2 = g.sigma * g.sigma;
    return tabulate(offset, count, resolution, [&](double tau) {
        const double x = tau - c;
        return -x / s2 * std::exp(-(x * x) / ((g.sigma + g.sigma) * g.sigma));
    });
}

std::vector<double> triangleDerivative(const Triangle& t, double offset, std::uint64_t count,
                                       double resolution) {
    // The shape changes by 1 over tlen, so a falling triangle of length 20 has slope -0.05.
    const double slope = (t.fall ? -1.0 : 1.0) / t.tlen;
    return tabulate(offset, count, resolution,
                    [&](double tau) { return slope * insideSpan(tau, t.tlen); });
}

std::vector<double> flattopDerivativeShape(const Flattop& f, double offset, std::uint64_t count,
                                           double resolution) {
    // The kernel's time origin is 3 w_left after the envelope's start, so tau is moved by that
    // much first.
    const double c = f.w_left * 3;
    return tabulate(offset, count, resolution, [&](double tau) {
        return flattopDerivative(tau - c, f.tlen, f.kLeft, f.kRight);
    });
}

// The rippled rectangle h(d) rect convolved with the kernel G differentiates to the two edge
// steps h(-tlen/2) G(s - a) - h(tlen/2) G(s - b) plus the convolution of h'(d) rect, whose
// sines and cosines are RippleRect's own closed form with the coefficients of h'.
std::vector<double> rippleRectDerivative(const RippleRect& r, double offset, std::uint64_t count,
                                         double resolution) {
    const double len = r.tlen;
    // Both edges and the midpoint m are measured from sample 0, not from the envelope's start; the
    // loop body therefore adds offset back to tau.
    const double a = r.w * 3 + offset;
    const double b = a + len;
    const double m = (b + a) * 0.5;
    // exp(-(s / kw)^2) falls to one half at s = w / 2, which makes w the kernel's full width at
    // half maximum. The 1e-10 keeps kw above zero for w = 0, where the divisions by kw would
    // otherwise break down.
    const double kw = (r.w + 1e-10) * 0.5 / std::sqrt(std::log(2.0));
    const auto height = [&](double d) {
        // d runs from the centre, where the height is 1 whatever the ripples are, because the two
        // subtracted terms cancel the cosines.
        const double x = kPi * d / len;
        return 1 - r.ripple1 - r.ripple3 + r.ripple0 * std::sin(x) + r.ripple1 * std::cos(x) +
               r.ripple2 * std::sin(2 * x) + r.ripple3 * std::cos(2 * x);
    };
    // Dividing by kw * sqrt(pi) gives the kernel unit area, so each smoothed edge still integrates
    // to the full height of its jump.
    const double leftStep = height(-len / 2) / (kw * std::sqrt(kPi));
    const double rightStep = height(len / 2) / (kw * std::sqrt(kPi));
    // h'(d): sine and cosine coefficients of the half-period (pi) and full-period (2 pi) waves.
    struct Wave {
        double k, sine, cosine;
    };
    // Differentiation swaps the roles: ripple0 and ripple2 multiply sines in the height and
    // cosines here, while ripple1 and ripple3 go from cosine to sine with a minus sign.
    const Wave waves[2] = {{kPi, -kPi * r.ripple1 / len, kPi * r.ripple0 / len},
                           {kTwoPi, -kTwoPi * r.ripple3 / len, kTwoPi * r.ripple2 / len}};
    return tabulate(offset, count, resolution, [&](double tau) {
        const double s = tau + offset;
        const double zl = (s - a) / kw;
        const double zr = (s - b) / kw;
        double v = leftStep * std::exp(-zl * zl) - rightStep * std::exp(-zr * zr);
        for (const Wave& wave : waves) {
            // Completing the square in the Gaussian integral moves the error function's argument
            // by i * eta and leaves the factor exp(-eta^2). Far inside both edges diff tends to 2,
            // which the 0.5 below cancels.
            const double eta = wave.k * kw * 0.5 / len;
            const std::complex<double> diff =
                cerf(std::complex<double>(zl, eta)) - cerf(std::complex<double>(zr, eta));
            const std::complex<double> rot =
                std::exp(std::complex<double>(0, (s - m) * wave.k / len));
            const std::complex<double> q = diff * rot;
            // One complex product serves both waves, its real part being the smoothed cosine and
            // its imaginary part the smoothed sine.
            v += std::exp(-(eta * eta)) * 0.5 * (wave.sine * q.imag() + wave.cosine * q.real());
        }
        return v;
    });
}

}  // namespace

void requireDerivative(const AbstractEnvelope& env) {
    const std::string what = "drag(" + env.repr() + ", beta): ";
    if (env.is_complex())
        throw std::invalid_argument(what + "the envelope is complex; drag needs a real one.");
    // Whether a Shape can be differentiated depends on its registration and not on its type, so it
    // is settled here and never reaches the type tests below.
    if (const auto* shape = dynamic_cast<const Shape*>(&env)) {
        if (!shape->hasDerivative())
            throw std::invalid_argument(what + "shape '" + shape->shapeName() +
                                        "' was registered without a derivative; register it "
                                        "with register_shape(name, fn, derivative=dfn).");
        return;
    }
    // These types have their own case in derivativeShape. One listed here but not there must
    // implement Differentiable, or the reference cast in that default branch throws std::bad_cast.
    switch (env.envType) {
        case EnvType::Gaussian:
        case EnvType::Triangle:
        case EnvType::Rect:
        case EnvType::Flattop:
        case EnvType::RippleRect:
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
        case EnvType::RippleRect:
            return rippleRectDerivative(static_cast<const RippleRect&>(env), offset, count,
                                        resolution);
        default:
            return dynamic_cast<const Differentiable&>(env).derivativeShape(offset, count,
                                                                            resolution);
    }
}

}  // namespace pulsewave
