#include "kernels/Resample.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace pulsewave {

Interpolation parseInterpolation(const std::string& word) {
    if (word == "hold") return Interpolation::Hold;
    if (word == "linear") return Interpolation::Linear;
    if (word == "cubic") return Interpolation::Cubic;
    throw std::invalid_argument("Unknown interpolation '" + word +
                                "': use 'hold', 'linear' or 'cubic'.");
}

const char* interpolationName(Interpolation kind) {
    switch (kind) {
        case Interpolation::Hold:
            return "hold";
        case Interpolation::Linear:
            return "linear";
        case Interpolation::Cubic:
            return "cubic";
    }
    return "?";
}

double snapToSample(double u) {
    const double node = std::nearbyint(u);
    const double tolerance = 64 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, std::fabs(u));
    return std::fabs(u - node) <= tolerance ? node : u;
}

template <class S>
Resampler<S>::Resampler(const S* x, std::size_t n, Interpolation kind) : x(x), n(n), kind(kind) {}

template <class S>
bool Resampler<S>::segment(double u, std::size_t& k, double& f) const {
    if (!(u >= 0) || n == 0 || u > static_cast<double>(n - 1)) return false;
    const double fl = std::floor(u);
    k = static_cast<std::size_t>(fl);
    // The last sample point belongs to the segment before it.
    if (n >= 2 && k > n - 2) k = n - 2;
    f = u - static_cast<double>(k);
    return true;
}

template <class S>
typename Resampler<S>::W Resampler<S>::slope(std::size_t k) const {
    if (n < 2) return W(0);
    if (k == 0) return at(1) - at(0);
    if (k == n - 1) return at(n - 1) - at(n - 2);
    return (at(k + 1) - at(k - 1)) * 0.5;
}

template <class S>
typename Resampler<S>::W Resampler<S>::value(double u) const {
    if (kind == Interpolation::Hold) {
        if (!(u >= 0) || !(u < static_cast<double>(n))) return W(0);
        return at(static_cast<std::size_t>(u));
    }
    std::size_t k;
    double f;
    if (!segment(u, k, f)) return W(0);
    if (n == 1) return at(0);
    if (kind == Interpolation::Linear) return at(k) + (at(k + 1) - at(k)) * f;
    const double f2 = f * f, f3 = f2 * f;
    return at(k) * (2 * f3 - 3 * f2 + 1) + slope(k) * (f3 - 2 * f2 + f) +
           at(k + 1) * (3 * f2 - 2 * f3) + slope(k + 1) * (f3 - f2);
}

template <class S>
typename Resampler<S>::W Resampler<S>::derivative(double u, double dt) const {
    std::size_t k;
    double f;
    if (kind == Interpolation::Hold || n < 2 || !segment(u, k, f)) return W(0);
    if (kind == Interpolation::Linear) return (at(k + 1) - at(k)) / dt;
    const double f2 = f * f;
    const W perSample = at(k) * (6 * f2 - 6 * f) + slope(k) * (3 * f2 - 4 * f + 1) +
                        at(k + 1) * (6 * f - 6 * f2) + slope(k + 1) * (3 * f2 - 2 * f);
    return perSample / dt;
}

template class Resampler<float>;
template class Resampler<std::complex<float>>;

}  // namespace pulsewave
