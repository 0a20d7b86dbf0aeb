#include "instrument/Quantiser.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "instrument/PyRepr.hpp"

namespace pulsewave {

namespace {

// 1.5 * 2^52: adding and subtracting it rounds any |v| < 2^51 to an integer, halves to even,
// in the default rounding mode. Larger values stay large and saturate below.
constexpr double kRoundMagic = 6755399441055744.0;

constexpr std::size_t kBlock = 4096;

struct BlockCounts {
    std::int64_t beyond = 0;     // |value| beyond the limit, or NaN
    std::int64_t nonFinite = 0;  // NaN or infinite inputs
};

// Codes of one block and the counts that decide whether it needs a closer look.
template <class T>
[[gnu::always_inline]] inline BlockCounts codesBody(const T* __restrict x, std::size_t n,
                                                    double multiplier, double maxCode, double limit,
                                                    std::uint16_t mask,
                                                    std::int16_t* __restrict out) {
    BlockCounts c;
    for (std::size_t i = 0; i < n; ++i) {
        const double xd = static_cast<double>(x[i]);
        const double v = xd * multiplier;
        double r = (v + kRoundMagic) - kRoundMagic;
        r = r > -maxCode ? r : -maxCode;  // NaN lands here, defined for the conversion
        r = r < maxCode ? r : maxCode;
        out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(r) & mask);
        c.beyond += std::fabs(v) <= limit ? 0 : 1;
        c.nonFinite += (xd - xd) == 0.0 ? 0 : 1;
    }
    return c;
}

// The same IEEE operations in either clone, so the codes are identical; only AVX2 lets the
// compiler vectorise the counts alongside the codes.
[[gnu::target_clones("avx2", "default")]] BlockCounts blockCodes(const float* x, std::size_t n,
                                                                 double multiplier, double maxCode,
                                                                 double limit, std::uint16_t mask,
                                                                 std::int16_t* out) {
    return codesBody(x, n, multiplier, maxCode, limit, mask, out);
}

[[gnu::target_clones("avx2", "default")]] BlockCounts blockCodes(const double* x, std::size_t n,
                                                                 double multiplier, double maxCode,
                                                                 double limit, std::uint16_t mask,
                                                                 std::int16_t* out) {
    return codesBody(x, n, multiplier, maxCode, limit, mask, out);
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
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        const BlockCounts c = blockCodes(values + at, n, m, maxCode, limit, mask, out + at);
        // Clipping needs only the count; the first culprit is searched for only to refuse it.
        if (c.nonFinite > 0 || (c.beyond > 0 && fmt.overflow() == Overflow::Raise))
            settle(values, at, n, channels, clock, m);
        report.clipped += static_cast<std::uint64_t>(c.beyond);
    }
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

// Refuses the block's first non-finite value (under every policy) or, for "raise", its first
// value beyond full scale, whichever comes first.
template <class T>
void Quantiser::settle(const T* values, std::size_t from, std::size_t count, int channels,
                       const SampleClock& clock, double m) const {
    for (std::size_t i = from; i < from + count; ++i) {
        const double x = static_cast<double>(values[i]);
        if (!std::isfinite(x)) refuseNonFinite(x, i, channels, clock);
        const double v = x * m;
        if (std::fabs(v) <= limit) continue;
        if (fmt.overflow() == Overflow::Raise) refuseOverflow(x, v, i, channels, clock);
    }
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
template QuantiseReport Quantiser::run<double>(const double*, std::size_t, int, const SampleClock&,
                                               std::int16_t*) const;

}  // namespace pulsewave
