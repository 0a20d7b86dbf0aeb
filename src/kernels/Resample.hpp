#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pulsewave {

// How a sample array is read between its samples. The values are the byte of the record.
enum class Interpolation : std::uint8_t { Hold = 0, Linear = 1, Cubic = 2 };

// "hold", "linear" or "cubic"; throws std::invalid_argument naming the accepted words.
Interpolation parseInterpolation(const std::string& word);
const char* interpolationName(Interpolation kind);

// Wider type in which a sample is interpolated: double for float, complex<double> otherwise.
template <class S>
struct Wide {
    using type = double;
};
template <>
struct Wide<std::complex<float>> {
    using type = std::complex<double>;
};

// Position u (time / dt) of a grid time, moved onto the sample it is within rounding of (64
// ulps): a grid point that is a sample time reads that sample, whatever the arithmetic that
// placed it, and a sample on the last node is not lost to the zero beyond it.
// Written without library calls (the baseline x86-64 target has no rounding instruction).
inline double snapToSample(double u) {
    const double size = std::fabs(u);
    // Beyond 2^52 every double is whole; NaN stays NaN.
    if (!(size < 4503599627370496.0)) return u;
    const double tolerance = 64 * std::numeric_limits<double>::epsilon() * (size > 1 ? size : 1);
    const double down = static_cast<double>(static_cast<std::int64_t>(u));  // toward zero
    const double up = u < 0 ? down - 1 : down + 1;
    if (std::fabs(u - down) <= tolerance) return down;
    if (std::fabs(up - u) <= tolerance) return up;
    return u;
}

// Position u = (i * resolution - offset) / dt of grid sample i among the array's samples, as
// i * (resolution / dt) - offset / dt (no division per sample), snapped to a sample it is within
// rounding of.
class SamplePositions {
public:
    SamplePositions(double offset, double resolution, double dt)
        : step(resolution / dt), first(offset / dt) {}
    double operator()(std::uint64_t i) const {
        return snapToSample(static_cast<double>(i) * step - first);
    }
    // The two terms, for a kernel that computes positions as operator() does.
    double increment() const { return step; }
    double origin() const { return first; }

private:
    double step;
    double first;
};

// Interpolant of samples x[0..n-1] taken every `dt`, at `u` = time / dt after sample 0.
//   hold:   x[floor(u)] on [0, n)
//   linear: the straight line between neighbours, on [0, n - 1]
//   cubic:  cubic Hermite with Catmull-Rom slopes (x[k+1] - x[k-1]) / 2 inside and one-sided
//           differences at both ends, on [0, n - 1]; scipy.interpolate.CubicHermiteSpline with
//           those slopes (divided by dt) is the same curve.
// Zero elsewhere. `derivative` is d/dt of the same curve (hold: 0), in the time unit of dt.
// Inline, with the kind as a template argument, so that resampling loops stay tight.
template <class S>
class Resampler {
public:
    using W = typename Wide<S>::type;
    // The cubic's slopes are computed here, once per array.
    Resampler(const S* x, std::size_t n, Interpolation kind) : x(x), n(n), kind(kind) {
        if (kind != Interpolation::Cubic) return;
        slopes.resize(n);
        for (std::size_t k = 0; k < n; ++k) slopes[k] = slopeAt(k);
    }

    W value(double u) const {
        switch (kind) {
            case Interpolation::Hold:
                return valueOf<Interpolation::Hold>(u);
            case Interpolation::Linear:
                return valueOf<Interpolation::Linear>(u);
            case Interpolation::Cubic:
                break;
        }
        return valueOf<Interpolation::Cubic>(u);
    }

    template <Interpolation K>
    W valueOf(double u) const {
        if constexpr (K == Interpolation::Hold) {
            if (!(u >= 0) || !(u < static_cast<double>(n))) return W(0);
            return at(static_cast<std::size_t>(u));
        } else {
            std::size_t k;
            double f;
            if (!segment(u, k, f)) return W(0);
            if (n == 1) return at(0);
            if constexpr (K == Interpolation::Linear) {
                return at(k) + (at(k + 1) - at(k)) * f;
            } else {
                const double f2 = f * f, f3 = f2 * f;
                return at(k) * (2 * f3 - 3 * f2 + 1) + slopes[k] * (f3 - 2 * f2 + f) +
                       at(k + 1) * (3 * f2 - 2 * f3) + slopes[k + 1] * (f3 - f2);
            }
        }
    }

    // The cubic's slope at each sample (none for the other kinds), read by the vector kernel.
    const W* slopeValues() const { return slopes.data(); }

    W derivative(double u, double dt) const {
        std::size_t k;
        double f;
        if (kind == Interpolation::Hold || n < 2 || !segment(u, k, f)) return W(0);
        if (kind == Interpolation::Linear) return (at(k + 1) - at(k)) / dt;
        const double f2 = f * f;
        const W perSample = at(k) * (6 * f2 - 6 * f) + slopes[k] * (3 * f2 - 4 * f + 1) +
                            at(k + 1) * (6 * f - 6 * f2) + slopes[k + 1] * (3 * f2 - 2 * f);
        return perSample / dt;
    }

private:
    // Segment k and the fraction f in it for u inside [0, n - 1]; false outside. The last
    // sample point belongs to the segment before it.
    bool segment(double u, std::size_t& k, double& f) const {
        if (!(u >= 0) || n == 0 || u > static_cast<double>(n - 1)) return false;
        k = static_cast<std::size_t>(u);
        if (n >= 2 && k > n - 2) k = n - 2;
        f = u - static_cast<double>(k);
        return true;
    }
    W slopeAt(std::size_t k) const {
        if (n < 2) return W(0);
        if (k == 0) return at(1) - at(0);
        if (k == n - 1) return at(n - 1) - at(n - 2);
        return (at(k + 1) - at(k - 1)) * 0.5;
    }
    W at(std::size_t k) const { return W(x[k]); }

    const S* x;
    std::size_t n;
    Interpolation kind;
    std::vector<W> slopes;
};

}  // namespace pulsewave
