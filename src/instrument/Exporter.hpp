#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"
#include "instrument/AwgFormat.hpp"
#include "instrument/FilterChain.hpp"
#include "instrument/IQCorrection.hpp"
#include "instrument/MarkerMask.hpp"
#include "instrument/Quantiser.hpp"

namespace pulsewave {

class WaveCache;

struct ExportOptions {
    // [start, end); without it the envelope's own samples.
    std::optional<std::pair<double, double>> window;
    std::vector<MarkerInterval> markers;
    std::shared_ptr<const IQCorrection> iq;  // complex envelopes only
    std::vector<PredistortionPtr> filters;   // real envelopes only
    std::optional<FilterChain::State> state;
};

// Words as an instrument takes them: one per sample for a real envelope, interleaved I, Q
// for a complex one.
struct ExportResult {
    double t0 = 0.0;
    bool isComplex = false;
    std::vector<std::int16_t> words;
    QuantiseReport report;
    FilterChain::State state;  // of the filters after the window's last sample
};

// Decodes `env`, places it in the format's window (zeros where it has no samples), corrects
// the mixer or pre-distorts, converts to codes and sets the markers.
ExportResult exportEnvelope(const EnvPtr& env, WaveCache& wc, const AwgFormat& fmt,
                            const ExportOptions& options);

}  // namespace pulsewave
