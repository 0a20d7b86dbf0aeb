#include "instrument/Quantiser.hpp"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "instrument/PyRepr.hpp"

namespace pulsewave {

namespace {

// 1.5 * 2^52: adding and subtracting it rounds any |v| < 2^51 to an integer, halves to even,
// in the default rounding mode. Larger values stay large and saturate below.
constexpr double kRoundMagic = 6755399441055744.0;

// The straight loop the compiler vectorises. Returns true when some value was not finite or
// beyond `limit`; those words are then rewritten by the careful pass.
template <class T>
bool fastCodes(const T* x, std::size_t n, double multiplier, double maxCode, double limit,
               std::uint16_t mask, std::int16_t* out) {
    unsigned bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(x[i]) * multiplier;
        double r = (v + kRoundMagic) - kRoundMagic;
        r = r > -maxCode ? r : -maxCode;  // NaN lands here, defined for the conversion
        r = r < maxCode ? r : maxCode;
        const auto code = static_cast<std::uint16_t>(static_cast<std::int32_t>(r));
        out[i] = static_cast<std::int16_t>(code & mask);
        bad |= static_cast<unsigned>(!(std::fabs(v) <= limit));
    }
    return bad != 0;
}

}  // namespace

std::string SampleClock::where(std::size_t sample) const {
    if (!timed) return "at index " + std::to_string(sample);
    return "at t = " + pyFloat(t0 + static_cast<double>(sample) * resolution);
}

Quantiser::Quantiser(const AwgFormat& fmt)
    : fmt(fmt),
      maxCode(fmt.maxCode()),
      limit(maxCode + 1.0),
      multiplier(maxCode / fmt.fullScale()),
      mask(fmt.codeMask()) {}

template <class T>
QuantiseReport Quantiser::run(const T* values, std::size_t count, int channels,
                              const SampleClock& clock, std::int16_t* out) const {
    double m = multiplier;
    QuantiseReport report;
    if (fmt.overflow() == Overflow::Scale) {
        const double peak = peakOf(values, count, channels, clock) * multiplier;
        if (peak > limit) {
            report.scale = maxCode / peak;
            m = multiplier * report.scale;
        }
    }
    if (!fastCodes(values, count, m, maxCode, limit, mask, out)) return report;
    report.clipped = settle(values, count, channels, clock, m).clipped;
    return report;
}

template <class T>
double Quantiser::peakOf(const T* values, std::size_t count, int channels,
                         const SampleClock& clock) const {
    double peak = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = std::fabs(static_cast<double>(values[i]));
        if (!std::isfinite(a)) refuseNonFinite(static_cast<double>(values[i]), i, channels, clock);
        peak = a > peak ? a : peak;
    }
    return peak;
}

// The run had non-finite or overflowing values: find the first for "raise", count for "clip".
// Non-finite values are refused under every policy.
template <class T>
QuantiseReport Quantiser::settle(const T* values, std::size_t count, int channels,
                                 const SampleClock& clock, double m) const {
    QuantiseReport report;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(values[i]);
        if (!std::isfinite(x)) refuseNonFinite(x, i, channels, clock);
        const double v = x * m;
        if (std::fabs(v) <= limit) continue;
        if (fmt.overflow() == Overflow::Raise) refuseOverflow(x, v, i, channels, clock);
        ++report.clipped;
    }
    return report;
}

void Quantiser::refuseNonFinite(double value, std::size_t index, int channels,
                                const SampleClock& clock) const {
    std::ostringstream os;
    os << "Sample " << clock.where(index / channels);
    if (channels == 2) os << (index % 2 == 0 ? " (I)" : " (Q)");
    os << " is " << pyFloat(value) << ": only finite samples can be exported.";
    throw std::invalid_argument(os.str());
}

void Quantiser::refuseOverflow(double value, double code, std::size_t index, int channels,
                               const SampleClock& clock) const {
    std::ostringstream os;
    os << "Sample " << clock.where(index / channels);
    if (channels == 2) os << (index % 2 == 0 ? " (I)" : " (Q)");
    os << " is " << pyFloat(value) << " (code " << pyFloat(code) << "), beyond full scale "
       << pyFloat(fmt.fullScale()) << " (code " << fmt.maxCode()
       << ") by more than one code step; overflow='raise' refuses it (use 'clip' or 'scale').";
    throw std::invalid_argument(os.str());
}

template QuantiseReport Quantiser::run<float>(const float*, std::size_t, int, const SampleClock&,
                                              std::int16_t*) const;
template QuantiseReport Quantiser::run<double>(const double*, std::size_t, int,
                                               const SampleClock&, std::int16_t*) const;

}  // namespace pulsewave
