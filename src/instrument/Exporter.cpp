#include "instrument/Exporter.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "instrument/GridWindow.hpp"
#include "sampling/Decoder.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

// The decoded samples, from grid index `first`, moved into the window: taken over when they
// already start there, else copied into a zero vector where the two overlap.
template <class T>
std::vector<T> placed(std::vector<T>&& samples, std::int64_t first, const GridWindow& w) {
    const auto length = static_cast<std::size_t>(w.length());
    if (first == w.first() && samples.size() <= length) {
        samples.resize(length, T(0.0f));
        return std::move(samples);
    }
    std::vector<T> out(length, T(0.0f));
    const std::int64_t lo = std::max(first, w.first());
    const std::int64_t hi =
        std::min(first + static_cast<std::int64_t>(samples.size()), w.first() + w.length());
    if (lo < hi)
        std::copy(samples.begin() + (lo - first), samples.begin() + (hi - first),
                  out.begin() + (lo - w.first()));
    return out;
}

void refuseMismatch(const EnvPtr& env, const ExportOptions& options) {
    if (env->is_complex() && !options.filters.empty())
        throw std::invalid_argument(
            "Pre-distortion filters apply to real envelopes; this envelope is complex.");
    if (!env->is_complex() && options.iq)
        throw std::invalid_argument(
            "An IQ correction applies to complex envelopes; this envelope is real.");
}

template <class T>
std::vector<T> decodedWindow(const DecodedSamples& d, const GridWindow* given,
                             const AwgFormat& fmt, const WaveCache& wc, GridWindow& window) {
    auto& samples = *std::get<std::shared_ptr<std::vector<T>>>(d.samples);
    const std::int64_t first = std::llround(d.t0 / wc.resolution);
    window = given ? *given
                   : GridWindow::forSamples(fmt, first, static_cast<std::int64_t>(samples.size()));
    return placed(std::move(samples), first, window);
}

}  // namespace

ExportResult exportEnvelope(const EnvPtr& env, WaveCache& wc, const AwgFormat& fmt,
                            const ExportOptions& options) {
    wc.requireUsable();
    refuseMismatch(env, options);
    // Everything that can be refused without samples is refused before decoding.
    const MarkerMask markers(options.markers, fmt);
    std::optional<GridWindow> given;
    if (options.window)
        given = GridWindow::forTimes(fmt, wc, options.window->first, options.window->second);
    FilterChain chain(options.filters, wc.resolution);
    if (options.state) chain.setState(*options.state);

    const DecodedSamples d = decodeSamples(env, wc);
    ExportResult r;
    r.isComplex = d.isComplex;
    GridWindow window = GridWindow::forSamples(fmt, 0, 0);
    const Quantiser quantiser(fmt);
    const int channels = d.isComplex ? 2 : 1;
    if (d.isComplex) {
        auto samples = decodedWindow<std::complex<float>>(d, given ? &*given : nullptr, fmt, wc,
                                                          window);
        if (options.iq) options.iq->apply(samples.data(), samples.size());
        r.t0 = window.t0(wc.resolution);
        r.words.resize(samples.size() * 2);
        r.report = quantiser.run(reinterpret_cast<const float*>(samples.data()), r.words.size(),
                                 2, SampleClock{r.t0, wc.resolution, true}, r.words.data());
    } else {
        auto samples = decodedWindow<float>(d, given ? &*given : nullptr, fmt, wc, window);
        r.t0 = window.t0(wc.resolution);
        r.words.resize(samples.size());
        const SampleClock clock{r.t0, wc.resolution, true};
        if (options.filters.empty()) {
            r.report = quantiser.run(samples.data(), samples.size(), 1, clock, r.words.data());
        } else {
            std::vector<double> x(samples.begin(), samples.end());
            chain.run(x.data(), x.size());
            r.state = chain.state();
            r.report = quantiser.run(x.data(), x.size(), 1, clock, r.words.data());
        }
    }
    markers.apply(r.words.data(), window, channels, wc);
    return r;
}

}  // namespace pulsewave
