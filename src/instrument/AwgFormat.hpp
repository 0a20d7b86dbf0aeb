#pragma once

#include <cstdint>
#include <string>

namespace pulsewave {

// What happens to a sample beyond full scale.
enum class Overflow { Raise, Clip, Scale };

// Sample layout an arbitrary-waveform generator accepts: window granularity and minimum
// length, DAC resolution and full scale, overflow policy and marker bits.
class AwgFormat {
public:
    // Throws std::invalid_argument naming the parameter, its value and what is accepted.
    AwgFormat(std::int64_t granularity, std::int64_t minSamples, int bits, double fullScale,
              Overflow overflow, int markerBits, bool alignStart);

    std::int64_t granularity() const { return granularity_; }
    std::int64_t minSamples() const { return minSamples_; }
    int bits() const { return bits_; }
    double fullScale() const { return fullScale_; }
    Overflow overflow() const { return overflow_; }
    int markerBits() const { return markerBits_; }
    bool alignStart() const { return alignStart_; }

    // Largest code magnitude: the range is symmetric, -2^(bits-1) is never used.
    int maxCode() const { return (1 << (bits_ - 1)) - 1; }
    // Bits of a word that carry the code: all 16 without markers (the code sign-extended),
    // else the low `bits`.
    std::uint16_t codeMask() const;

    std::string repr() const;

    static Overflow parseOverflow(const std::string& name);
    static const char* overflowName(Overflow policy);

private:
    std::int64_t granularity_;
    std::int64_t minSamples_;
    int bits_;
    double fullScale_;
    Overflow overflow_;
    int markerBits_;
    bool alignStart_;
};

}  // namespace pulsewave
