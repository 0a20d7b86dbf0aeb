#include "sampling/SampleLimits.hpp"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace pulsewave {

void checkSampleCount(double count, const std::string& what) {
    if (!(count <= static_cast<double>(kMaxSamples))) {
        std::ostringstream os;
        os << what << " needs " << count << " samples, more than the limit of " << kMaxSamples
           << " samples per array.";
        throw std::invalid_argument(os.str());
    }
}

std::uint64_t primitiveSampleCount(double duration, double resolution, const std::string& name) {
    const double steps = std::floor(duration / resolution + 0.5);
    std::ostringstream os;
    if (!std::isfinite(steps)) {
        os << "Cannot sample " << name << ": its duration " << duration
           << " is not a finite number of grid steps of " << resolution << ".";
        throw std::invalid_argument(os.str());
    }
    const double count = steps + 2.0;
    if (count < 0.0) {
        os << "Cannot sample " << name << ": its duration " << duration
           << " is negative and gives a sample count of " << count << ".";
        throw std::invalid_argument(os.str());
    }
    checkSampleCount(count, "Sampling " + name);
    return static_cast<std::uint64_t>(count);
}

}  // namespace pulsewave
