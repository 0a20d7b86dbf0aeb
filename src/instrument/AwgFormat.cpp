/*
 * Checks the limits of an instrument's sample layout once, in the constructor; with no setters, an
 * object that exists keeps to them. The rest derives the word mask from the stored values and
 * translates overflow policies and the whole format to text.
 */
#include "instrument/AwgFormat.hpp"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "instrument/PyRepr.hpp"
#include "sampling/SampleLimits.hpp"

namespace pulsewave {

namespace {

// Always throws, so a check further down can rely on those before it.
template <class V>
void refuse(const char* name, V value, const char* expected) {
    std::ostringstream os;
    os << "AwgFormat " << name << " must be " << expected << ", got " << value << ".";
    throw std::invalid_argument(os.str());
}

}  // namespace

AwgFormat::AwgFormat(std::int64_t granularity, std::int64_t minSamples, int bits, double fullScale,
                     Overflow overflow, int markerBits, bool alignStart)
    : granularity_(granularity),
      minSamples_(minSamples),
      bits_(bits),
      fullScale_(fullScale),
      overflow_(overflow),
      markerBits_(markerBits),
      alignStart_(alignStart) {
    // The messages below spell this limit out as 2^28 and must change together with kMaxSamples.
    const auto limit = static_cast<std::int64_t>(kMaxSamples);
    if (granularity < 1 || granularity > limit)
        refuse("granularity", granularity, "a whole number of samples from 1 to 2^28");
    if (minSamples < 0 || minSamples > limit)
        refuse("min_samples", minSamples, "a whole number of samples from 0 to 2^28");
    // With 2 bits maxCode is 1; a single bit would leave only the code 0. With 16 it is 32767, the
    // largest 16-bit signed value.
    if (bits < 2 || bits > 16) refuse("bits", bits, "from 2 to 16");
    // Infinity passes the comparison with 0, so isfinite is needed as well; NaN fails both.
    if (!(std::isfinite(fullScale) && fullScale > 0.0))
        refuse("full_scale", fullScale, "finite and positive");
    // Comes after the check of bits, so the upper bound in the message lies between 0 and 14. With
    // 14 bits, 0 to 2 markers fit.
    if (markerBits < 0 || bits + markerBits > 16) {
        std::ostringstream os;
        os << "AwgFormat marker_bits must be from 0 to " << 16 - bits << " (16-bit words with "
           << bits << " code bits), got " << markerBits << ".";
        throw std::invalid_argument(os.str());
    }
}

std::uint16_t AwgFormat::codeMask() const {
    if (markerBits_ == 0) return 0xFFFF;
    // For 14 bits this is 0x3FFF: the code -1 keeps its low 14 bits and the top two are free for
    // markers.
    return static_cast<std::uint16_t>((1u << bits_) - 1u);
}

std::string AwgFormat::repr() const {
    std::ostringstream os;
    os << "AwgFormat(granularity=" << granularity_ << ", min_samples=" << minSamples_
       << ", bits=" << bits_ << ", full_scale=" << pyFloat(fullScale_) << ", overflow='"
       << overflowName(overflow_) << "', marker_bits=" << markerBits_
       << ", align_start=" << (alignStart_ ? "True" : "False") << ")";
    return os.str();
}

Overflow AwgFormat::parseOverflow(const std::string& name) {
    if (name == "raise") return Overflow::Raise;
    if (name == "clip") return Overflow::Clip;
    if (name == "scale") return Overflow::Scale;
    throw std::invalid_argument("AwgFormat overflow must be 'raise', 'clip' or 'scale', got '" +
                                name + "'.");
}

const char* AwgFormat::overflowName(Overflow policy) {
    switch (policy) {
        case Overflow::Raise:
            return "raise";
        case Overflow::Clip:
            return "clip";
        case Overflow::Scale:
            return "scale";
    }
    // The switch covers every policy; this is reached only by a value outside the enum.
    return "raise";
}

}  // namespace pulsewave
