#pragma once

#include <cstddef>
#include <string>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Longest repr text written out in full. Sharing lets a small graph stand for astronomically
// many paths, and the text repeats a shared node once per path.
inline constexpr std::size_t kMaxReprChars = std::size_t{1} << 26;
// What such a graph's repr keeps of its text before saying how long the whole would be.
inline constexpr std::size_t kReprHeadChars = 200;

// The repr of a composite node: "EnvShift(" child ")", "EnvProd(" child ")", "EnvMix(" child
// ")" and "EnvSum(" children joined by ", " ")" over the leaves' names, written with an
// explicit stack. Beyond kMaxReprChars, the first kReprHeadChars characters followed by
// "... (N characters in all)".
std::string reprText(const AbstractEnvelope& root);

}  // namespace pulsewave
