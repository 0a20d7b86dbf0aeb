/*
 * Turns a primitive's shape into a sampled run through the cache. The start plus the shift selects
 * a table and a grid offset, the features select the shape in that table, and the subclass's
 * realShape or complexShape runs only on a miss. The amplitude is applied as the scale of the
 * returned array, so the cached samples are at unit amplitude and can serve envelopes of different
 * heights.
 */
#include "envelopes/Envelope.hpp"

#include <stdexcept>

#include "sampling/SampleLimits.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

// Cached sampling shared by the real and complex paths: look the shape up for the
// start's grid offset, compute it on a miss, scale it by the amplitude.
template <class T, class Lookup, class Shape>
TimeFuncResult<T> sampleThroughCache(const Envelope& env, WaveCache& wc, double shift,
                                     Lookup lookup, Shape shape) {
    const CacheSlot<T> slot = lookup(env.start() + shift);
    // The key carries neither offset nor resolution, though the shape depends on both, so the
    // table that lookup returns must be specific to them.
    const EnvFeature key{env.features};
    auto it = slot.table->find(key);
    if (it == slot.table->end()) {
        const std::uint64_t count = primitiveSampleCount(env.duration(), wc.resolution, env.name);
        // The shape is computed before emplace is entered, so if it throws, the table gains no
        // entry.
        it = slot.table->emplace(key, shape(slot.offset, count, wc.resolution)).first;
    }
    // On a hit the length is that of the envelope that filled the entry, which can differ slightly
    // from this one's own duration.
    return {std::make_shared<LazyArray<T>>(T(env.amp), it->second), slot.gridTime};
}

}  // namespace

Envelope::Envelope(double start, double end, bool is_complex, float amp, std::string name)
    : name(std::move(name)), startTime(start), endTime(end), isComplexFlag(is_complex), amp(amp) {}

TimeFuncResult<float> Envelope::realTimeFunc(WaveCache& wc, double shift) const {
    return sampleThroughCache<float>(
        *this, wc, shift, [&](double t) { return wc.lookupReal(name, t); },
        [this](double offset, std::uint64_t count, double res) { return realShape(offset, count, res); });
}

TimeFuncResult<std::complex<float>> Envelope::complexTimeFunc(WaveCache& wc, double shift) const {
    return sampleThroughCache<std::complex<float>>(
        *this, wc, shift, [&](double t) { return wc.lookupComplex(name, t); },
        [this](double offset, std::uint64_t count, double res) {
            return complexShape(offset, count, res);
        });
}

// Reached when a primitive without a real shape is sampled as real; a subclass overrides the
// variant it supports.
std::shared_ptr<std::vector<float>> Envelope::realShape(double, std::uint64_t, double) const {
    throw std::runtime_error("NOT implemented.");
}

std::shared_ptr<std::vector<std::complex<float>>> Envelope::complexShape(double, std::uint64_t,
                                                                         double) const {
    throw std::runtime_error("NOT implemented.");
}

}  // namespace pulsewave
