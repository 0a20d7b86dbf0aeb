#include "envelopes/mixing/MixExp.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/Constants.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

MixExp::MixExp(double start, double end, double df, double phase, bool dynamical)
    : Defined(start, end, true, 1.0f), df(df), phase(phase), dynamical(dynamical) {
    // Sample j depends on df alone; the duration only sets how many there are.
    setShapeKey({{df, kTimeQuantum}, {this->end() - this->start(), kFineQuantum, false}});
}

TimeFuncResult<float> MixExp::realTimeFunc(WaveCache&, double) const {
    // Documented text, kept verbatim: callers match it.
    throw std::runtime_error("COMPLEX " + repr() + " should not call realTimeFunc!");
}

// The carrier is computed exactly on the grid, so the sub-grid remainder is dropped.
double MixExp::gridStart(const WaveCache& wc, double shift) const {
    wc.requireUsable();
    const std::int64_t k = wc.toQuanta(start() + shift) / wc.resolutionQuanta;
    return static_cast<double>(k) * wc.resolution;
}

std::complex<float> MixExp::scaleAt(double t0, double shift) const {
    const double theta =
        dynamical ? phase - (df * kTwoPi) * t0 : phase - (t0 - shift) * (df * kTwoPi);
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}

void MixExp::fillCarrier(Samples& out, std::size_t from, double resolution) const {
    const double rate = df * -kTwoPi;
    for (std::size_t j = from; j < out.size(); ++j) {
        const double theta = rate * (static_cast<double>(j) * resolution);
        out[j] = {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
    }
}

// The cached run of this frequency; one made for another exact frequency under the same
// rounded key is not used (its phase would drift away over a long carrier).
std::shared_ptr<MixExp::Samples> MixExp::cachedRun(WaveCache& wc) const {
    const auto table = wc.complexTableAtZero(repr());
    const auto compute = [&] {
        auto run = makeSampleVector<std::complex<float>>(
            primitiveSampleCount(duration(), wc.resolution, name));
        fillCarrier(*run, 0, wc.resolution);
        return run;
    };
    if (!cacheable) return compute();
    auto held = wc.lock();
    const auto* entry =
        wc.fill<std::complex<float>>(held, *table, EnvFeature{features, shapeParams}, compute);
    if (entry) return *entry;
    held.unlock();
    return compute();
}

TimeFuncResult<std::complex<float>> MixExp::complexTimeFunc(WaveCache& wc, double shift) const {
    wc.requireUsable();
    return complexTimeFunc(wc, shift, primitiveSampleCount(duration(), wc.resolution, name));
}

// Sample j depends only on j, df and the grid, so a cached run of another length still
// supplies every sample it holds; only the rest is computed. Nothing new is cached.
TimeFuncResult<std::complex<float>> MixExp::complexTimeFunc(WaveCache& wc, double shift,
                                                            std::size_t count) const {
    const double t0 = gridStart(wc, shift);
    auto run = cachedRun(wc);
    if (run->size() != count) {
        auto exact = makeSampleVector<std::complex<float>>(count);
        const std::size_t shared = std::min(count, run->size());
        std::copy_n(run->begin(), shared, exact->begin());
        fillCarrier(*exact, shared, wc.resolution);
        run = std::move(exact);
    }
    return {std::make_shared<LazyArray<std::complex<float>>>(scaleAt(t0, shift), std::move(run)),
            t0};
}

}  // namespace pulsewave
