#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pulsewave {

class AwgFormat;
class GridWindow;
class WaveCache;

// Marker `bit` is set on the samples whose grid time lies in [start, end).
struct MarkerInterval {
    double start;
    double end;
    int bit;
};

// Marker bits over time intervals, placed in the bits above the DAC code of each word:
// marker k is word bit (bits + k).
class MarkerMask {
public:
    // Refuses bits outside the format's marker bits, non-finite or reversed intervals and
    // overlapping intervals of one bit (std::invalid_argument).
    MarkerMask(std::vector<MarkerInterval> intervals, const AwgFormat& fmt);

    // ORs the bits into the words of the window; `channels` words per sample.
    void apply(std::int16_t* words, const GridWindow& window, int channels,
               const WaveCache& wc) const;

    bool empty() const { return intervals.empty(); }

private:
    void refuseOverlaps() const;

    std::vector<MarkerInterval> intervals;
    int codeBits;
};

}  // namespace pulsewave
