#pragma once

#include <cstdint>
#include <string>

namespace pulsewave {

// Ceiling on the length of any sample array (1 GiB of float32, 2 GiB of complex64),
// so that an absurd request fails with an error instead of exhausting memory.
inline constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 28;

// Throws std::invalid_argument when `count` exceeds kMaxSamples; `what` names the requester.
void checkSampleCount(double count, const std::string& what);

// Sample count n + 2 of a primitive of the given duration, n being the duration in grid
// steps with halves rounded up. Refuses non-finite, negative and oversized counts.
std::uint64_t primitiveSampleCount(double duration, double resolution, const std::string& name);

}  // namespace pulsewave
