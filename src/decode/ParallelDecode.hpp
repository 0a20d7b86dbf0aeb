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
// `streamed`: the outputs together outgrow the caches (see StreamingScope).
std::vector<DecodedSamples> decodeMany(const std::vector<EnvPtr>& envs, WaveCache& wc,
                                       const std::vector<DecodeWindow>& windows,
                                       std::size_t threads, bool streamed = false);

// decodeMany of the blocks of split(env, starts, ends).
std::vector<DecodedSamples> decodeBlocks(const EnvPtr& env, WaveCache& wc,
                                         const std::vector<double>& starts,
                                         const std::vector<double>& ends, std::size_t threads);

}  // namespace pulsewave
