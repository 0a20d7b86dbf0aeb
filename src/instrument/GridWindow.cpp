/*
 * Turns a time interval or a run of samples into a window whose start and length suit the format.
 * Times become integer quanta first, so the rounding to grid points is exact integer arithmetic.
 * Both entry points finish in shaped().
 */
#include "instrument/GridWindow.hpp"

#include <sstream>
#include <stdexcept>

#include "instrument/AwgFormat.hpp"
#include "instrument/PyRepr.hpp"
#include "sampling/SampleLimits.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

GridWindow GridWindow::forTimes(const AwgFormat& fmt, const WaveCache& wc, double start,
                                double end) {
    wc.requireUsable();
    const std::int64_t startQ = wc.toQuanta(start, "Export window start");
    const std::int64_t endQ = wc.toQuanta(end, "Export window end");
    if (endQ < startQ) {
        throw std::invalid_argument("Export window end " + pyFloat(end) +
                                    " lies before its start " + pyFloat(start) +
                                    ": expected start <= end.");
    }
    // The first grid point at or before start and every grid point before end: the window
    // covers [start, end) whole, even when start is off the grid.
    const std::int64_t r = wc.resolutionQuanta;
    // With r = 10, quanta 25 to 41 give first 2 and stop 5: the samples at 20, 30 and 40.
    return shaped(fmt, floorDiv(startQ, r), ceilDiv(endQ, r));
}

GridWindow GridWindow::forSamples(const AwgFormat& fmt, std::int64_t first, std::int64_t count) {
    return shaped(fmt, first, first + count);
}

GridWindow GridWindow::shaped(const AwgFormat& fmt, std::int64_t first, std::int64_t stop) {
    const std::int64_t g = fmt.granularity();
    if (fmt.alignStart()) first = floorDiv(first, g) * g;
    // Subtracted as doubles because the integer difference could overflow for indices far apart.
    checkSampleCount(static_cast<double>(stop) - static_cast<double>(first), "The export window");
    std::int64_t length = stop - first;
    if (length < fmt.minSamples()) length = fmt.minSamples();
    // Rounded after the minimum is applied, so the length is a multiple of g even if the minimum
    // is not.
    length = ceilDiv(length, g) * g;
    checkSampleCount(static_cast<double>(length), "The export window");
    return GridWindow(first, length);
}

}  // namespace pulsewave
