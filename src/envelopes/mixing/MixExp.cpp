#include "envelopes/mixing/MixExp.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/Constants.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

MixExp::MixExp(double start, double end, double df, double phase, bool dynamical)
    : Defined(start, end, true, 1.0f), df(df), phase(phase), dynamical(dynamical) {
    // Sample j depends on df alone; the duration only sets how many there are.
    setShapeKey({{df, kTimeQuantum}, {this->end() - this->start(), kFineQuantum, false}});
}

MixExp::MixExp(double start, double end, double df, double phase, bool dynamical,
               const MixExp* like)
    : Defined(start, end, true, 1.0f), df(df), phase(phase), dynamical(dynamical) {
    if (like && sameKey(*like)) {
        features = like->features;
        shapeParams = like->shapeParams;
    } else {
        setShapeKey({{df, kTimeQuantum}, {duration(), kFineQuantum, false}});
    }
}

// Whether setShapeKey would give this carrier `like`'s key: the same df to the bit (the
// exact parameter) and a duration that rounds to the same count of fine quanta.
bool MixExp::sameKey(const MixExp& like) const {
    if (!like.cacheable || std::memcmp(&df, &like.df, sizeof df) != 0) return false;
    const double q = duration() / kFineQuantum;
    return std::fabs(q) < 9.2e18 && std::llround(q) == (*like.features)[1];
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

void MixExp::fillCarrier(Carrier& out, std::size_t from, double resolution) const {
    const double rate = df * -kTwoPi;
    for (std::size_t j = from; j < out.size(); ++j) {
        const double theta = rate * (static_cast<double>(j) * resolution);
        out[j] = {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
    }
}

// The cached run of this frequency; one made for another exact frequency under the same
// rounded key is not used (its phase would drift away over a long carrier).
// Carriers that share a key find their run as the cache's most recent shape, unhashed: the
// key's vector is held by the cache there, so its address names this table's entry alone.
std::shared_ptr<MixExp::Carrier> MixExp::cachedRun(WaveCache& wc) const {
    if (!cacheable) return computeRun(wc);
    {
        const auto held = wc.lock();
        const auto& recent = wc.recentCarrier;
        if (recent.features == features && recent.entry) return *recent.entry;
    }
    const auto table = wc.complexTableAtZero(repr());
    auto held = wc.lock();
    const auto* entry = wc.fill<std::complex<float>>(
        held, *table, EnvFeature{features, shapeParams}, [&] { return computeRun(wc); });
    if (entry) {
        wc.recentCarrier = {features, entry};
        return *entry;
    }
    held.unlock();
    return computeRun(wc);
}

std::shared_ptr<MixExp::Carrier> MixExp::computeRun(const WaveCache& wc) const {
    auto run = makeSampleVector<std::complex<float>>(
        primitiveSampleCount(duration(), wc.resolution, name));
    fillCarrier(*run, 0, wc.resolution);
    return run;
}

TimeFuncResult<std::complex<float>> MixExp::complexTimeFunc(WaveCache& wc, double shift) const {
    wc.requireUsable();
    return complexTimeFunc(wc, shift, primitiveSampleCount(duration(), wc.resolution, name));
}

// Sample j depends only on j, df and the grid, so a cached run of another length still
// supplies every sample it holds; only the rest is computed. Nothing new is cached.
MixExp::Factor MixExp::factor(WaveCache& wc, double shift, std::size_t count) const {
    const double t0 = gridStart(wc, shift);
    auto run = cachedRun(wc);
    if (run->size() != count) {
        auto exact = makeSampleVector<std::complex<float>>(count);
        const std::size_t shared = std::min(count, run->size());
        std::copy_n(run->begin(), shared, exact->begin());
        fillCarrier(*exact, shared, wc.resolution);
        run = std::move(exact);
    }
    return {scaleAt(t0, shift), std::move(run), t0};
}

TimeFuncResult<std::complex<float>> MixExp::complexTimeFunc(WaveCache& wc, double shift,
                                                            std::size_t count) const {
    Factor f = factor(wc, shift, count);
    return {std::make_shared<LazyArray<std::complex<float>>>(f.scale, std::move(f.samples)), f.t0};
}

}  // namespace pulsewave
