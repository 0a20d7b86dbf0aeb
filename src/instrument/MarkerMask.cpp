/*
 * Checks marker intervals against the format once, then ORs their bits into words that already
 * hold codes. Because the constructor refuses bad bits, apply() can shift without a range check.
 * apply() sets bits and clears none, so it has to run after the codes are written.
 */
#include "instrument/MarkerMask.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "instrument/AwgFormat.hpp"
#include "instrument/GridWindow.hpp"
#include "instrument/PyRepr.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

std::string describe(const MarkerInterval& m) {
    return "(" + pyFloat(m.start) + ", " + pyFloat(m.end) + ", " + std::to_string(m.bit) + ")";
}

}  // namespace

MarkerMask::MarkerMask(std::vector<MarkerInterval> given, const AwgFormat& fmt)
    : intervals(std::move(given)), codeBits(fmt.bits()) {
    for (const MarkerInterval& m : intervals) {
        // With 14 code bits and 2 marker bits, bits 0 and 1 are accepted and land on word bits 14
        // and 15.
        if (m.bit < 0 || m.bit >= fmt.markerBits()) {
            std::ostringstream os;
            os << "Marker " << describe(m) << ": bit " << m.bit << " is outside the word; ";
            if (fmt.markerBits() == 0)
                os << "the format has no marker bits (marker_bits=0).";
            else
                os << "expected 0 to " << fmt.markerBits() - 1 << " (word bits " << fmt.bits()
                   << " to " << fmt.bits() + fmt.markerBits() - 1 << ").";
            throw std::invalid_argument(os.str());
        }
        // Equal times pass: such an interval is empty, not an error.
        if (!(std::isfinite(m.start) && std::isfinite(m.end) && m.start <= m.end))
            throw std::invalid_argument("Marker " + describe(m) +
                                        ": expected finite times with start <= end.");
    }
    refuseOverlaps();
}

void MarkerMask::refuseOverlaps() const {
    std::vector<MarkerInterval> sorted;
    for (const MarkerInterval& m : intervals)
        if (m.start < m.end) sorted.push_back(m);  // empty intervals mark nothing
    // Once sorted by bit and then start, an overlap on one bit must show up between neighbours, so
    // a single pass finds it.
    std::sort(sorted.begin(), sorted.end(), [](const MarkerInterval& a, const MarkerInterval& b) {
        return a.bit != b.bit ? a.bit < b.bit : a.start < b.start;
    });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const MarkerInterval& a = sorted[i - 1];
        const MarkerInterval& b = sorted[i];
        // Strictly less, as intervals are half-open: 0 to 5 and 5 to 8 may touch, while 0 to 5 and
        // 4 to 8 are refused.
        if (a.bit == b.bit && b.start < a.end)
            throw std::invalid_argument("Markers " + describe(a) + " and " + describe(b) +
                                        " overlap on bit " + std::to_string(a.bit) +
                                        ": intervals of one bit must not overlap.");
    }
}

void MarkerMask::apply(std::int16_t* words, const GridWindow& window, int channels,
                       const WaveCache& wc) const {
    const std::int64_t r = wc.resolutionQuanta;
    const std::int64_t n = window.length();
    for (const MarkerInterval& m : intervals) {
        // Sample j is at quanta (first + j) * r; it is marked when start <= that < end.
        const std::int64_t lo = ceilDiv(wc.toQuanta(m.start, "Marker start"), r) - window.first();
        // With r = 10 and a window starting at index 100, quanta 1015 to 1040 give lo = 2 and hi =
        // 4, so samples 2 and 3 are marked.
        const std::int64_t hi = ceilDiv(wc.toQuanta(m.end, "Marker end"), r) - window.first();
        const auto bit = static_cast<std::uint16_t>(1u << (codeBits + m.bit));
        // Clamping drops whatever lies outside the window; an interval wholly outside runs no
        // iterations.
        for (std::int64_t j = std::max<std::int64_t>(lo, 0); j < std::min(hi, n); ++j)
            for (int c = 0; c < channels; ++c) {
                std::int16_t& w = words[j * channels + c];
                // The OR works on the unsigned pattern because a marker may occupy bit 15, the
                // sign bit of the word.
                w = static_cast<std::int16_t>(static_cast<std::uint16_t>(w) | bit);
            }
    }
}

}  // namespace pulsewave
