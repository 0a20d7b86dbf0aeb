#pragma once

#include <cstddef>
#include <vector>

#include "decode/Decoder.hpp"

namespace pulsewave {

struct DecodeWindow {
    double start;
    double end;
};

// decodeSamples of each envelope in turn (in windows[i] when windows is not empty), on
// `threads` threads sharing `wc` (0: one per core). The samples are those of the serial
// calls bit for bit; when several envelopes fail, the first one's error is thrown.
std::vector<DecodedSamples> decodeMany(const std::vector<EnvPtr>& envs, WaveCache& wc,
                                       const std::vector<DecodeWindow>& windows,
                                       std::size_t threads);

}  // namespace pulsewave
