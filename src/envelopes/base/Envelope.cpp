#include "envelopes/base/Envelope.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/Constants.hpp"
#include "sampling/SampleLimits.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

template <class T>
using CachedShape = Envelope::CachedShape<T>;

// Looks the shape up for the start's grid offset and computes it on a miss. An entry made
// for other exact parameters under the same rounded key is not used: the shape is then made
// for this request alone, as it is for an envelope whose key cannot be formed.
// The shape this thread found last: a train of one envelope then takes no lock. Filled
// entries never change or move, and the serial tells a cache made later at the same address.
template <class T>
struct ThreadRecent {
    std::uint64_t cache = 0;
    std::int64_t offsetKey = 0;
    std::string name;
    std::shared_ptr<const std::vector<std::int64_t>> features;
    const std::shared_ptr<Samples<T>>* entry = nullptr;
    // The sample count of the duration and resolution asked last: a train off the grid asks
    // it for every shape.
    double countDuration = -1.0;
    double countResolution = 0.0;
    std::uint64_t count = 0;
    // Lookups in a row that computed their shape: a train off the grid misses at every pulse,
    // and its lookups then skip the probe without the lock that a miss repeats under it.
    unsigned misses = 0;
};

constexpr unsigned kMissesBeforeLocking = 4;

template <class T>
ThreadRecent<T>& threadRecent() {
    thread_local ThreadRecent<T> recent;
    return recent;
}

// The sample count of env's shapes, or 0 where it cannot be sampled.
template <class T>
std::uint64_t expectedCount(const Envelope& env, const WaveCache& wc, ThreadRecent<T>& mine) {
    try {
        const double duration = env.duration();
        if (duration == mine.countDuration && wc.resolution == mine.countResolution)
            return mine.count;
        const std::uint64_t count = primitiveSampleCount(duration, wc.resolution, env.name);
        mine.countDuration = duration;
        mine.countResolution = wc.resolution;
        mine.count = count;
        return count;
    } catch (const std::invalid_argument&) {
        return 0;
    }
}

// The count a computation uses: the expected one, else the error of the one it cannot have.
std::uint64_t sampleCount(const Envelope& env, const WaveCache& wc, std::uint64_t expected) {
    return expected ? expected : primitiveSampleCount(env.duration(), wc.resolution, env.name);
}

template <class T, class Shape>
CachedShape<T> cachedShape(const Envelope& env, WaveCache& wc, double shift,
                           const KnownPlace& known, Shape shape) {
    const double start = env.start() + shift;
    const auto place =
        start == known.at ? WaveCache::GridPlace{known.k, known.r} : wc.gridPlace(env.name, start);
    const double gridTime = static_cast<double>(place.k) * wc.resolution;
    ThreadRecent<T>& mine = threadRecent<T>();
    if (mine.cache == wc.serial && mine.features == env.features && mine.offsetKey == place.r &&
        mine.name == env.name)
        return {mine.entry, nullptr, gridTime};
    // Asked for by a miss before it computes, so that it can make the shape in the cache's
    // own room; a duration that cannot be sampled throws from the computation, as it always
    // has.
    std::uint64_t count = 0;
    const auto expected = [&]() -> std::size_t {
        count = expectedCount(env, wc, mine);
        return static_cast<std::size_t>(count);
    };
    bool computed = false;
    const auto compute = [&] {
        computed = true;
        return shape(static_cast<double>(place.r) * kTimeQuantum, sampleCount(env, wc, count),
                     wc.resolution);
    };
    if (!env.cacheable) {
        // Listed in the cache's text with no shape, as a lookup leaves it.
        {
            const auto held = wc.lock();
            wc.findSlot<T>(env.name, env.start() + shift);
        }
        return {nullptr, compute(), gridTime};
    }
    const auto* entry = wc.shapes<T>().fill(
        env.name, place.r, {env.features.get(), env.shapeParams.get(), env.featuresHash()},
        [&env] { return EnvFeature{env.features, env.shapeParams}; }, compute, expected,
        mine.misses < kMissesBeforeLocking);
    mine.misses = ShapeIndex<T>::countMisses(mine.misses, computed, kMissesBeforeLocking);
    if (!entry) return {nullptr, compute(), gridTime};
    // Field by field: along a train the name and features stay, and copying them again
    // would cost a string copy and reference-count traffic per shape.
    mine.cache = wc.serial;
    mine.offsetKey = place.r;
    if (mine.name != env.name) mine.name = env.name;
    if (mine.features != env.features) mine.features = env.features;
    mine.entry = entry;
    return {entry, nullptr, gridTime};
}

template <class T, class Shape>
void cachedShapeRun(const Envelope& env, WaveCache& wc, const std::int64_t* offsetKeys,
                    std::size_t n, const std::shared_ptr<Samples<T>>** out, Shape shape) {
    ThreadRecent<T>& mine = threadRecent<T>();
    const std::uint64_t count = expectedCount(env, wc, mine);
    wc.shapes<T>().fillRun(
        env.name, offsetKeys, n, {env.features.get(), env.shapeParams.get(), env.featuresHash()},
        [&env] { return EnvFeature{env.features, env.shapeParams}; },
        [&](std::size_t q) {
            return shape(static_cast<double>(offsetKeys[q]) * kTimeQuantum,
                         sampleCount(env, wc, count), wc.resolution);
        },
        [count] { return static_cast<std::size_t>(count); }, mine.misses, kMissesBeforeLocking,
        out);
}

}  // namespace

Envelope::Envelope(const NodeInfo& info, double start, double end, bool is_complex, float amp)
    : AbstractEnvelope(info),
      name(info.name),
      startTime(start),
      endTime(end),
      isComplexFlag(is_complex),
      amp(amp) {}

std::uint64_t Envelope::featuresHash() const {
    const void* of = features.get();
    if (hashedFeatures.load(std::memory_order_acquire) == of)
        return hashOfFeatures.load(std::memory_order_relaxed);
    const std::uint64_t h = features ? EnvFeature::hashOf(*features) : 0;
    hashOfFeatures.store(h, std::memory_order_relaxed);
    hashedFeatures.store(of, std::memory_order_release);
    return h;
}

void Envelope::setShapeKey(std::initializer_list<ShapeParam> params) {
    // Beyond this, llround has no int64 result.
    constexpr double kKeyRange = 9.2e18;
    auto keys = std::make_shared<std::vector<std::int64_t>>();
    auto exact = std::make_shared<std::vector<double>>();
    keys->reserve(params.size());
    exact->reserve(params.size());
    for (const ShapeParam& p : params) {
        const double q = p.value / p.quantum;
        const bool fits = std::fabs(q) < kKeyRange;
        cacheable = cacheable && fits;
        keys->push_back(fits ? std::llround(q) : 0);
        if (p.exact) exact->push_back(p.value);
    }
    features = std::move(keys);
    shapeParams = std::move(exact);
}

template <>
CachedShape<float> Envelope::cached<float>(WaveCache& wc, double shift,
                                           const KnownPlace& known) const {
    return cachedShape<float>(*this, wc, shift, known,
                              [this](double offset, std::uint64_t count, double res) {
                                  return realShape(offset, count, res);
                              });
}

template <>
CachedShape<std::complex<float>> Envelope::cached<std::complex<float>>(
    WaveCache& wc, double shift, const KnownPlace& known) const {
    return cachedShape<std::complex<float>>(*this, wc, shift, known,
                                            [this](double offset, std::uint64_t count, double res) {
                                                return complexShape(offset, count, res);
                                            });
}

template <>
void Envelope::cachedRun<float>(WaveCache& wc, const std::int64_t* offsetKeys, std::size_t n,
                                const std::shared_ptr<Samples<float>>** out) const {
    cachedShapeRun<float>(*this, wc, offsetKeys, n, out,
                          [this](double offset, std::uint64_t count, double res) {
                              return realShape(offset, count, res);
                          });
}

template <>
void Envelope::cachedRun<std::complex<float>>(
    WaveCache& wc, const std::int64_t* offsetKeys, std::size_t n,
    const std::shared_ptr<Samples<std::complex<float>>>** out) const {
    cachedShapeRun<std::complex<float>>(*this, wc, offsetKeys, n, out,
                                        [this](double offset, std::uint64_t count, double res) {
                                            return complexShape(offset, count, res);
                                        });
}

template <class T>
const void* Envelope::prefetchShape(WaveCache& wc, double shift) const {
    std::int64_t k = 0;
    std::int64_t r = 0;
    if (!cacheable || wc.gridPlaces(start(), &shift, 1, &k, &r) == 0) return nullptr;
    return prefetchShapeAt<T>(wc, r);
}

template <class T>
const void* Envelope::prefetchShapeAt(WaveCache& wc, std::int64_t offsetKey) const {
    if (!cacheable) return nullptr;
    return wc.shapes<T>().prefetchSlot(name, offsetKey,
                                       {features.get(), shapeParams.get(), featuresHash()});
}

template const void* Envelope::prefetchShape<float>(WaveCache&, double) const;
template const void* Envelope::prefetchShape<std::complex<float>>(WaveCache&, double) const;
template const void* Envelope::prefetchShapeAt<float>(WaveCache&, std::int64_t) const;
template const void* Envelope::prefetchShapeAt<std::complex<float>>(WaveCache&, std::int64_t) const;

TimeFuncResult<float> Envelope::realTimeFunc(WaveCache& wc, double shift) const {
    const auto shape = cached<float>(wc, shift);
    return {std::make_shared<LazyArray<float>>(amp, shape.samples()), shape.gridTime};
}

TimeFuncResult<std::complex<float>> Envelope::complexTimeFunc(WaveCache& wc, double shift) const {
    const auto shape = cached<std::complex<float>>(wc, shift);
    return {std::make_shared<LazyArray<std::complex<float>>>(std::complex<float>(amp, 0.0f),
                                                             shape.samples()),
            shape.gridTime};
}

bool Envelope::plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const {
    const auto shape = cached<float>(wc, shift, run.known);
    run = {shape.samples().get(), amp, shape.gridTime, shape.own, nullptr, nullptr, {}};
    return true;
}

bool Envelope::plainComplexRun(WaveCache& wc, double shift,
                               PlainRun<std::complex<float>>& run) const {
    const auto shape = cached<std::complex<float>>(wc, shift, run.known);
    run = {shape.samples().get(),
           std::complex<float>(amp, 0.0f),
           shape.gridTime,
           shape.own,
           nullptr,
           nullptr,
           {}};
    return true;
}

// "NOT implemented." is the module's documented text for a shape a class does not have.
std::shared_ptr<Samples<float>> Envelope::realShape(double, std::uint64_t, double) const {
    throw std::runtime_error("NOT implemented.");
}

std::shared_ptr<Samples<std::complex<float>>> Envelope::complexShape(double, std::uint64_t,
                                                                     double) const {
    throw std::runtime_error("NOT implemented.");
}

}  // namespace pulsewave
