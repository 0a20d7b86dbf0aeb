#include "envelopes/mixing/MixExp.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/Constants.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

MixExp::MixExp(double start, double end, double df, double phase, bool dynamical)
    : Defined(start, end, true, 1.0f), df(df), phase(phase), dynamical(dynamical) {
    features = std::make_shared<std::vector<std::int64_t>>(2);
    (*features)[0] = std::llround(df / kTimeQuantum);
    (*features)[1] = std::llround((this->end() - this->start()) / kFineQuantum);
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

std::shared_ptr<MixExp::Samples> MixExp::cachedRun(WaveCache& wc) const {
    const auto table = wc.complexTableAtZero(repr());
    const EnvFeature key{features};
    auto it = table->find(key);
    if (it == table->end()) {
        auto run = makeSampleVector<std::complex<float>>(
            primitiveSampleCount(duration(), wc.resolution, name));
        fillCarrier(*run, 0, wc.resolution);
        it = table->emplace(key, std::move(run)).first;
    }
    return it->second;
}

TimeFuncResult<std::complex<float>> MixExp::complexTimeFunc(WaveCache& wc, double shift) const {
    const double t0 = gridStart(wc, shift);
    return {std::make_shared<LazyArray<std::complex<float>>>(scaleAt(t0, shift), cachedRun(wc)),
            t0};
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
