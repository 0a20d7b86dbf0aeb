/*
 * Builds the table in one pass over the envelopes, with two shortcuts against repeated work. An
 * envelope that is a plain cached run is first looked up by its export inputs, and a hit skips the
 * export. The others are exported, and their words are matched against the stored waveforms
 * through a content hash. Either way each envelope appends one entry to index and one to t0, so
 * both stay in input order.
 */
#include "instrument/WaveformTable.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "common/SameBits.hpp"
#include "instrument/AwgFormat.hpp"
#include "instrument/Exporter.hpp"
#include "instrument/GridWindow.hpp"
#include "sampling/PlainRun.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

// Only picks candidates: equal waveforms are found by comparing the words.
std::uint64_t contentHash(const std::vector<std::int16_t>& words, bool isComplex) {
    // The kind and the length seed the hash, so a real and a complex run with the same words
    // normally land in different buckets.
    std::uint64_t h = (isComplex ? 0x9e3779b97f4a7c15ull : 0xcbf29ce484222325ull) ^ words.size();
    // Four 16-bit words fill one 64-bit chunk: 10 words give whole = 8, two chunks and a tail of
    // two single words.
    const std::size_t whole = words.size() / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        std::uint64_t chunk;
        std::memcpy(&chunk, words.data() + i, sizeof chunk);
        h = (h ^ chunk) * 0x100000001b3ull;
        // A product carries differences only towards higher bits; the shift brings them back down
        // for the next round.
        h ^= h >> 29;
    }
    for (std::size_t i = whole; i < words.size(); ++i)
        h = (h ^ static_cast<std::uint16_t>(words[i])) * 0x100000001b3ull;
    return h;
}

// The inputs of an envelope's export when its samples are one cached vector times a scale:
// equal inputs give equal words, so the export is not run again.
struct RunKey {
    // Compared by address: equal samples in two different vectors give two keys and are only
    // matched later, by their words.
    const void* data = nullptr;
    // Bit patterns of the float scale, so 0.0 and -0.0 are different keys. A real run leaves
    // scaleIm at 0.
    std::uint32_t scaleRe = 0;
    std::uint32_t scaleIm = 0;
    std::int64_t phase = 0;  // start modulo the granularity, when the start is aligned
    bool operator==(const RunKey& o) const {
        return data == o.data && scaleRe == o.scaleRe && scaleIm == o.scaleIm && phase == o.phase;
    }
};

struct RunKeyHash {
    std::size_t operator()(const RunKey& k) const {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.data);
        h = (h ^ k.scaleRe) * 0x100000001b3ull;
        h = (h ^ k.scaleIm) * 0x100000001b3ull;
        return static_cast<std::size_t>((h ^ static_cast<std::uint64_t>(k.phase)) *
                                        0x9e3779b97f4a7c15ull);
    }
};

struct Plain {
    bool found = false;
    RunKey key;
    std::int64_t first = 0;
    std::size_t size = 0;
};

// Leaves found false when the envelope has no plain run, which sends it through the full export.
Plain plainRunOf(const EnvPtr& env, WaveCache& wc, const AwgFormat& fmt) {
    Plain p;
    double t0 = 0.0;
    if (env->is_complex()) {
        PlainRun<std::complex<float>> run;
        // A run with a factor is turned away because the key holds only the vector and the scale.
        if (!env->plainComplexRun(wc, 0.0, run) || run.factor) return p;
        p.key = {run.data, bitsOf<std::uint32_t>(run.scale.real()),
                 bitsOf<std::uint32_t>(run.scale.imag()), 0};
        p.size = run.data->size();
        t0 = run.t0;
    } else {
        PlainRun<float> run;
        if (!env->plainRealRun(wc, 0.0, run)) return p;
        p.key = {run.data, bitsOf<std::uint32_t>(run.scale), 0, 0};
        p.size = run.data->size();
        t0 = run.t0;
    }
    p.found = true;
    p.first = std::llround(t0 / wc.resolution);
    // With an aligned start the words also depend on where the run begins within a granule: start
    // 35 with granularity 16 gives phase 3. Otherwise phase stays 0 and the start is ignored.
    if (fmt.alignStart())
        p.key.phase = p.first - floorDiv(p.first, fmt.granularity()) * fmt.granularity();
    return p;
}

struct Known {
    std::int64_t index;
    std::uint64_t clipped;
};

}  // namespace

WaveformTable buildWaveformTable(const std::vector<EnvPtr>& envelopes, WaveCache& wc,
                                 const AwgFormat& fmt,
                                 const std::shared_ptr<const IQCorrection>& iq) {
    if (fmt.overflow() == Overflow::Scale)
        throw std::invalid_argument(
            "waveform_table refuses overflow='scale': each waveform would be scaled by its own "
            "factor; use 'raise' or 'clip'.");
    wc.requireUsable();
    WaveformTable table;
    // Parallel to table.waveforms: entry c tells whether waveform c is complex.
    std::vector<bool> complexity;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byHash;
    std::unordered_map<RunKey, Known, RunKeyHash> byRun;
    ExportOptions options;
    for (const EnvPtr& env : envelopes) {
        const Plain plain = plainRunOf(env, wc, fmt);
        if (plain.found) {
            const auto known = byRun.find(plain.key);
            if (known != byRun.end()) {
                // The words are shared but the start is not, so t0 comes from this envelope's own
                // first sample.
                const GridWindow w =
                    GridWindow::forSamples(fmt, plain.first, static_cast<std::int64_t>(plain.size));
                table.t0.push_back(w.t0(wc.resolution));
                table.index.push_back(known->second.index);
                table.clipped += known->second.clipped;
                continue;
            }
        }
        // Set on every pass, since options is reused and a real envelope must not inherit the
        // correction of a complex one.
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
            // The index is the size before the push, and candidates must record that same number.
            found = static_cast<std::int64_t>(table.waveforms.size());
            candidates.push_back(table.waveforms.size());
            table.waveforms.push_back(std::move(r.words));
            complexity.push_back(r.isComplex);
        }
        table.index.push_back(found);
        // Stored even when the words matched an earlier waveform, so the next envelope with this
        // key skips both export and comparison.
        if (plain.found) byRun.emplace(plain.key, Known{found, r.report.clipped});
    }
    return table;
}

}  // namespace pulsewave
