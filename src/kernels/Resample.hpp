#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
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

// Interpolant of samples x[0..n-1] taken every `dt`, at `u` = time / dt after sample 0.
//   hold:   x[floor(u)] on [0, n)
//   linear: the straight line between neighbours, on [0, n - 1]
//   cubic:  cubic Hermite with Catmull-Rom slopes (x[k+1] - x[k-1]) / 2 inside and one-sided
//           differences at both ends, on [0, n - 1]; scipy.interpolate.CubicHermiteSpline with
//           those slopes (divided by dt) is the same curve.
// Zero elsewhere. `derivative` is d/dt of the same curve (hold: 0), in the time unit of dt.
// Position u (time / dt) of a grid time, moved onto the sample it is within rounding of (64
// ulps): a grid point that is a sample time reads that sample, whatever the arithmetic that
// placed it, and a sample on the last node is not lost to the zero beyond it.
double snapToSample(double u);

template <class S>
class Resampler {
public:
    using W = typename Wide<S>::type;
    Resampler(const S* x, std::size_t n, Interpolation kind);
    W value(double u) const;
    W derivative(double u, double dt) const;

private:
    // Segment k and the fraction f in it for u inside [0, n - 1]; false outside.
    bool segment(double u, std::size_t& k, double& f) const;
    W slope(std::size_t k) const;
    W at(std::size_t k) const { return W(x[k]); }

    const S* x;
    std::size_t n;
    Interpolation kind;
};

extern template class Resampler<float>;
extern template class Resampler<std::complex<float>>;

}  // namespace pulsewave
