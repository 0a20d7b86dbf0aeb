#include "instrument/Exporter.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "decode/Decoder.hpp"
#include "instrument/GridWindow.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

template <class T>
constexpr int channelsOf = std::is_same_v<T, float> ? 1 : 2;

// Samples as the quantiser reads them: floats, I and Q interleaved for complex ones.
template <class T>
const float* asFloats(const T* samples) {
    return reinterpret_cast<const float*>(samples);
}

// The decoded samples, from grid index `first`, copied into a zero vector over the window.
template <class T>
std::vector<T> placed(const Samples<T>& samples, std::int64_t first, const GridWindow& w) {
    std::vector<T> out(static_cast<std::size_t>(w.length()), T(0.0f));
    const std::int64_t lo = std::max(first, w.first());
    const std::int64_t hi =
        std::min(first + static_cast<std::int64_t>(samples.size()), w.first() + w.length());
    if (lo < hi)
        std::copy(samples.begin() + (lo - first), samples.begin() + (hi - first),
                  out.begin() + (lo - w.first()));
    return out;
}

// Codes of the samples inside the window, written in place; the words of the rest stay 0,
// the code of a zero sample.
template <class T>
QuantiseReport quantiseOverlap(const Samples<T>& samples, std::int64_t first, const GridWindow& w,
                               const Quantiser& quantiser, double res, std::int16_t* words) {
    const std::int64_t lo = std::max(first, w.first());
    const std::int64_t hi =
        std::min(first + static_cast<std::int64_t>(samples.size()), w.first() + w.length());
    if (lo >= hi) return {};
    constexpr int ch = channelsOf<T>;
    return quantiser.run(
        asFloats(samples.data() + (lo - first)), static_cast<std::size_t>(hi - lo) * ch, ch,
        SampleClock{static_cast<double>(lo) * res, res, true}, words + (lo - w.first()) * ch);
}

void refuseMismatch(const EnvPtr& env, const ExportOptions& options) {
    if (env->is_complex() && !options.filters.empty())
        throw std::invalid_argument(
            "Pre-distortion filters apply to real envelopes; this envelope is complex.");
    if (!env->is_complex() && options.iq)
        throw std::invalid_argument(
            "An IQ correction applies to complex envelopes; this envelope is real.");
}

// Everything an export checks before it decodes.
struct Prepared {
    MarkerMask markers;
    std::optional<GridWindow> window;
    FilterChain chain;
};

Prepared prepare(const EnvPtr& env, const WaveCache& wc, const AwgFormat& fmt,
                 const ExportOptions& options) {
    wc.requireUsable();
    refuseMismatch(env, options);
    Prepared p{MarkerMask(options.markers, fmt), std::nullopt,
               FilterChain(options.filters, wc.resolution)};
    if (options.window)
        p.window = GridWindow::forTimes(fmt, wc, options.window->first, options.window->second);
    if (options.state) p.chain.setState(*options.state);
    return p;
}

// Fills r.words over the window; returns the window.
template <class T>
GridWindow exportSamples(Samples<T>& samples, double t0, const WaveCache& wc, const AwgFormat& fmt,
                         const ExportOptions& options, Prepared& p, ExportResult& r) {
    const double res = wc.resolution;
    const std::int64_t first = std::llround(t0 / res);
    const GridWindow w =
        p.window ? *p.window
                 : GridWindow::forSamples(fmt, first, static_cast<std::int64_t>(samples.size()));
    constexpr int ch = channelsOf<T>;
    r.t0 = w.t0(res);
    r.words.assign(static_cast<std::size_t>(w.length()) * ch, 0);
    const Quantiser quantiser(fmt);
    const SampleClock clock{r.t0, res, true};
    if constexpr (std::is_same_v<T, float>) {
        if (options.filters.empty()) {
            r.report = quantiseOverlap(samples, first, w, quantiser, res, r.words.data());
        } else {
            // Filters run over the padding too: a transient goes on after the last sample.
            const std::vector<float> x32 = placed(samples, first, w);
            std::vector<double> x(x32.begin(), x32.end());
            p.chain.run(x.data(), x.size());
            r.state = p.chain.state();
            r.report = quantiser.run(x.data(), x.size(), 1, clock, r.words.data());
        }
    } else {
        const IQCorrection* iq = options.iq.get();
        if (!iq || (iq->offsetI() == 0.0 && iq->offsetQ() == 0.0)) {
            // The correction keeps zero at zero: the padding needs no codes of its own.
            if (iq) iq->apply(samples.data(), samples.size());
            r.report = quantiseOverlap(samples, first, w, quantiser, res, r.words.data());
        } else {
            std::vector<T> z = placed(samples, first, w);
            iq->apply(z.data(), z.size());
            r.report = quantiser.run(asFloats(z.data()), r.words.size(), 2, clock, r.words.data());
        }
    }
    return w;
}

}  // namespace

ExportResult exportEnvelope(const EnvPtr& env, WaveCache& wc, const AwgFormat& fmt,
                            const ExportOptions& options) {
    Prepared p = prepare(env, wc, fmt, options);
    const DecodedSamples d = decodeSamples(env, wc);
    ExportResult r;
    r.isComplex = d.isComplex;
    // The decoded vector is ours alone (never the cache's): corrected in place.
    const GridWindow w = d.isComplex
                             ? exportSamples(*std::get<1>(d.samples), d.t0, wc, fmt, options, p, r)
                             : exportSamples(*std::get<0>(d.samples), d.t0, wc, fmt, options, p, r);
    p.markers.apply(r.words.data(), w, r.isComplex ? 2 : 1, wc);
    return r;
}

}  // namespace pulsewave
