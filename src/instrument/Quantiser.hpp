#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "instrument/AwgFormat.hpp"

namespace pulsewave {

// Where sample j of a run sits, for messages: at t0 + j * resolution, or at index j.
struct SampleClock {
    double t0 = 0.0;
    double resolution = 1.0;
    bool timed = false;
    std::string where(std::size_t sample) const;
};

struct QuantiseReport {
    std::uint64_t clipped = 0;  // values beyond full scale saturated (overflow "clip")
    double scale = 1.0;         // factor applied to the whole run (overflow "scale")
};

// Turns samples into DAC codes: code = round_half_even(x * maxCode / fullScale) as a double
// product, in the symmetric range +-maxCode. A value at most one code step beyond full scale
// is full scale; beyond that the format's overflow policy decides. Non-finite samples are
// always refused.
class Quantiser {
public:
    explicit Quantiser(const AwgFormat& fmt);

    // Codes of `count` values (channels = 2 for interleaved I, Q) into `out`, masked to the
    // format's code bits. T is float or double.
    template <class T>
    QuantiseReport run(const T* values, std::size_t count, int channels, const SampleClock& clock,
                       std::int16_t* out) const;

private:
    template <class T>
    double peakOf(const T* values, std::size_t count, int channels, const SampleClock& clock) const;
    template <class T>
    void settle(const T* values, std::size_t from, std::size_t count, int channels,
                const SampleClock& clock, double multiplier) const;
    [[noreturn]] void refuseNonFinite(double value, std::size_t index, int channels,
                                      const SampleClock& clock) const;
    [[noreturn]] void refuseOverflow(double value, double code, std::size_t index, int channels,
                                     const SampleClock& clock) const;

    const AwgFormat& fmt;
    double maxCode;
    double limit;       // |x * multiplier| above this overflows: one code step past full scale
    double multiplier;  // maxCode / fullScale
    std::uint16_t mask;
};

}  // namespace pulsewave
