#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

class AwgFormat;
class IQCorrection;
class WaveCache;

// Each distinct exported waveform once, and for every envelope the waveform it plays and
// where its sample 0 sits.
struct WaveformTable {
    std::vector<std::vector<std::int16_t>> waveforms;
    std::vector<std::int64_t> index;
    std::vector<double> t0;
    std::uint64_t clipped = 0;  // over all envelopes, duplicates included
};

// Exports every envelope on its own samples; waveforms are the same when their words (and
// real or complex kind) are equal, compared in full, the hash only choosing candidates.
// Refuses the "scale" policy: each waveform would get its own factor.
WaveformTable buildWaveformTable(const std::vector<EnvPtr>& envelopes, WaveCache& wc,
                                 const AwgFormat& fmt,
                                 const std::shared_ptr<const IQCorrection>& iq);

}  // namespace pulsewave
