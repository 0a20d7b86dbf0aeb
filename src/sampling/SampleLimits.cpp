/*
 * Turns a duration into an array length and throws std::invalid_argument when that length is out
 * of range. Counts stay in double until the checks have passed, so infinite or huge values are
 * still recognisable.
 */
#include "sampling/SampleLimits.hpp"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace pulsewave {

void checkSampleCount(double count, const std::string& what) {
    // The negated comparison also refuses a NaN count, which count > limit would let through.
    if (!(count <= static_cast<double>(kMaxSamples))) {
        std::ostringstream os;
        os << what << " needs " << count << " samples, more than the limit of " << kMaxSamples
           << " samples per array.";
        throw std::invalid_argument(os.str());
    }
}

namespace {
[[noreturn]] void refuseDuration(const std::string& name, double duration, double resolution,
                                 double count) {
    std::ostringstream os;
    if (!std::isfinite(count))
        os << "Cannot sample " << name << ": its duration " << duration
           << " is not a finite number of grid steps of " << resolution << ".";
    else
        os << "Cannot sample " << name << ": its duration " << duration
           << " is negative and gives a sample count of " << count << ".";
    throw std::invalid_argument(os.str());
}
}  // namespace

// Called once per computed shape: the messages are built only on failure.
std::uint64_t primitiveSampleCount(double duration, double resolution, const std::string& name) {
    // For example, duration 10 at resolution 4 is 2.5 steps, floor(3.0) gives 3 and the count is
    // 5.
    const double count = std::floor(duration / resolution + 0.5) + 2.0;
    if (!std::isfinite(count) || count < 0.0) refuseDuration(name, duration, resolution, count);
    if (!(count <= static_cast<double>(kMaxSamples))) checkSampleCount(count, "Sampling " + name);
    // Converting an out-of-range double to an integer is undefined, so the checks come first.
    return static_cast<std::uint64_t>(count);
}

}  // namespace pulsewave
