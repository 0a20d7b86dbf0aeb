#include "instrument/WaveformTable.hpp"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "instrument/Exporter.hpp"

namespace pulsewave {

namespace {

std::uint64_t contentHash(const std::vector<std::int16_t>& words, bool isComplex) {
    std::uint64_t h = isComplex ? 0x9e3779b97f4a7c15ull : 0xcbf29ce484222325ull;
    for (const std::int16_t w : words) {
        h ^= static_cast<std::uint16_t>(w);
        h *= 0x100000001b3ull;
    }
    return h ^ words.size();
}

}  // namespace

WaveformTable buildWaveformTable(const std::vector<EnvPtr>& envelopes, WaveCache& wc,
                                 const AwgFormat& fmt,
                                 const std::shared_ptr<const IQCorrection>& iq) {
    if (fmt.overflow() == Overflow::Scale)
        throw std::invalid_argument(
            "waveform_table refuses overflow='scale': each waveform would be scaled by its own "
            "factor; use 'raise' or 'clip'.");
    WaveformTable table;
    std::vector<bool> complexity;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byHash;
    ExportOptions options;
    for (std::size_t i = 0; i < envelopes.size(); ++i) {
        const EnvPtr& env = envelopes[i];
        options.iq = env->is_complex() ? iq : nullptr;
        ExportResult r = exportEnvelope(env, wc, fmt, options);
        table.clipped += r.report.clipped;
        table.t0.push_back(r.t0);
        std::vector<std::size_t>& candidates = byHash[contentHash(r.words, r.isComplex)];
        std::int64_t found = -1;
        for (const std::size_t c : candidates)
            if (complexity[c] == r.isComplex && table.waveforms[c] == r.words) {
                found = static_cast<std::int64_t>(c);
                break;
            }
        if (found < 0) {
            found = static_cast<std::int64_t>(table.waveforms.size());
            candidates.push_back(table.waveforms.size());
            table.waveforms.push_back(std::move(r.words));
            complexity.push_back(r.isComplex);
        }
        table.index.push_back(found);
    }
    return table;
}

}  // namespace pulsewave
