#pragma once

#include <cstdint>

namespace pulsewave {

class AwgFormat;
class WaveCache;

// The samples an export covers: grid indices [first, first + length) of the cache's grid,
// sample k sitting at k * resolution.
class GridWindow {
public:
    // The grid point at or before `start` up to the last grid point before `end`, so the
    // whole interval is covered, then shaped by the format (see shaped()).
    static GridWindow forTimes(const AwgFormat& fmt, const WaveCache& wc, double start, double end);
    // `count` samples from grid index `first` (an envelope's own samples), shaped by the format.
    static GridWindow forSamples(const AwgFormat& fmt, std::int64_t first, std::int64_t count);

    std::int64_t first() const { return first_; }
    std::int64_t length() const { return length_; }
    double t0(double resolution) const { return static_cast<double>(first_) * resolution; }

private:
    GridWindow(std::int64_t first, std::int64_t length) : first_(first), length_(length) {}
    // Start aligned down to a multiple of the granularity when asked; length raised to at
    // least min_samples and then up to a multiple of the granularity.
    static GridWindow shaped(const AwgFormat& fmt, std::int64_t first, std::int64_t stop);

    std::int64_t first_;
    std::int64_t length_;
};

// Floor and ceiling of a / b for b > 0, correct for negative a.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

}  // namespace pulsewave
