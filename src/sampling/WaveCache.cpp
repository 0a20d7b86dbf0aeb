/*
 * Turns times into whole quanta and grid places, and hands out the cached shape storage that
 * belongs to a name and an offset from the grid. A time is divided by the quantum, rounded and
 * split into a grid step k and a remainder r; the name and r then select the table, so pulses that
 * differ by whole steps share shapes. Shapes lie in two kinds of storage, nested maps of tables
 * reached under the cache's lock and indexes that lock their own shards, and the printed listing
 * merges both. A resolution that cannot serve as a grid is accepted at construction and refused by
 * requireUsable.
 */
#include "sampling/WaveCache.hpp"

#include <atomic>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/Constants.hpp"
#include "kernels/GridLanes.hpp"

namespace pulsewave {

namespace {
// Largest magnitude, in quanta, that llround maps exactly into an int64.
constexpr double kMaxQuanta = WaveCache::kMaxQuanta;

// Gives 0 for a resolution that is NaN, infinite or too large, which the constructor then treats
// as unusable. The negated comparison is what catches NaN. A step of 0.4 quanta also rounds to 0,
// while 0.5 rounds to 1, hence the "at least half" in requireUsable's message.
std::int64_t quantaOfResolution(double resolution) {
    const double q = resolution / kTimeQuantum;
    if (!(std::fabs(q) < kMaxQuanta)) return 0;
    return std::llround(q);
}

// Whole up to the rounding of a decimal step such as 0.1: the grid's k-th point is both
// k * resolution and k * resolutionQuanta quanta, to far below a quantum at any time it holds.
bool wholeQuanta(double resolution, std::int64_t quanta) {
    const double q = resolution / kTimeQuantum;
    // The tolerance is relative: 2.5 quanta round to 3, and the difference of 0.5 is far above
    // 3e-12, so that step is not whole.
    return std::fabs(q - static_cast<double>(quanta)) <= 1e-12 * static_cast<double>(quanta);
}

// Numbers start at 1 and differ between caches, even when threads construct them at once, because
// the increment is atomic.
std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Creates the name, the offset and the table on first request, so the result is not null. It
// changes the maps, so lookups here call it with the cache's lock held.
template <class T>
std::shared_ptr<ShapeTable<T>> tableAt(WaveCache::NameMap<T>& cache, const std::string& name,
                                       std::int64_t offsetKey) {
    auto& byOffset = cache[name];
    auto& table = byOffset[offsetKey];
    if (!table) table = std::make_shared<ShapeTable<T>>();
    return table;
}

// Name, then offset key, then the features of each shape, from both kinds of storage.
using Listing =
    std::map<std::string, std::map<std::int64_t, std::vector<std::vector<std::int64_t>>>>;

template <class T>
Listing listingOf(const WaveCache::NameMap<T>& cache, const ShapeIndex<T>& shapes) {
    Listing out;
    for (const auto& [name, byOffset] : cache) {
        auto& offsets = out[name];
        for (const auto& [offsetKey, table] : byOffset) {
            auto& features = offsets[offsetKey];
            for (const auto& entry : *table) features.push_back(*entry.first.values);
        }
    }
    // The visitor runs under a shard's lock, so it just copies the features; formatting waits
    // until the shards are released. Shapes still being computed are left out.
    shapes.forEachFilled([&out](const std::string& name, std::int64_t offsetKey,
                                const std::vector<std::int64_t>& features) {
        out[name][offsetKey].push_back(features);
    });
    return out;
}

void printListing(std::ostream& os, const Listing& listing) {
    for (const auto& [name, byOffset] : listing) {
        os << "  " << name << ":\n";
        for (const auto& [offsetKey, features] : byOffset) {
            os << "    " << offsetKey << ":\n";
            for (const auto& values : features) {
                os << "      [";
                for (std::int64_t v : values) os << v << " ";
                os << "]\n";
            }
        }
    }
}
}  // namespace

// Each flag builds on the value before it: usable reads resolutionQuanta, and whole reads usable.
// The members must therefore be declared in this order, since that is the order they are
// initialised in.
WaveCache::WaveCache(double resolution)
    : resolution(resolution),
      resolutionQuanta(quantaOfResolution(resolution)),
      serial(nextSerial()),
      samplingBudget(kDefaultSamplingBudget),
      usable(resolutionQuanta >= 1 && std::isfinite(resolution) && resolution > 0.0),
      whole(usable && wholeQuanta(resolution, resolutionQuanta)) {}

void WaveCache::requireUsable() const {
    // A whole step is also a usable one, so this single test passes good caches and the branches
    // below just choose the message.
    if (whole) return;
    std::ostringstream os;
    os << "WaveCache resolution ";
    if (!usable) {
        os << resolution;
        os << " cannot be used for sampling: it must be finite, positive and at least half the "
              "time quantum "
           << kTimeQuantum << ".";
    } else {
        // Grid times are counted in whole quanta, so a fractional step drifts with time.
        std::ostringstream exact;
        // At the default six digits a step such as 0.10000000001 would print as 0.1 and the
        // message would seem to reject a valid value.
        exact.precision(17);
        exact << resolution;
        os << exact.str()
           << " cannot be used for sampling: it is not a whole number of time quanta ("
           << kTimeQuantum
           << " time units), so samples would drift from their times. Choose a "
              "time unit in which the step is a whole number of "
           << kTimeQuantum << " units, for example the sample period itself (resolution 1.0).";
    }
    throw std::invalid_argument(os.str());
}

// Rounds halves away from zero: 2.5 quanta become 3 and -2.5 become -3. The limit is tested before
// llround, whose result is unspecified for values outside its range.
std::int64_t WaveCache::toQuanta(double t, const std::string& what) const {
    const double q = t / kTimeQuantum;
    if (!(std::fabs(q) < kMaxQuanta)) {
        std::ostringstream os;
        os << what << " " << t
           << " cannot be placed on the sampling grid: it is not finite or beyond "
           << kMaxQuanta * kTimeQuantum << " in magnitude.";
        throw std::invalid_argument(os.str());
    }
    return std::llround(q);
}

std::int64_t WaveCache::startToQuanta(double t, const std::string& name) const {
    // The message is built only on failure: this runs once per sampled primitive.
    const double q = t / kTimeQuantum;
    // toQuanta repeats this test on the same quotient, so here it throws and does not return a
    // value.
    if (!(std::fabs(q) < kMaxQuanta)) return toQuanta(t, "The start of " + name);
    return roundHalfAway(q);
}

// Fills k and r for the leading times and returns how many it placed. The lanes take a first
// stretch, and the scalar loop goes on from there until a time cannot be converted. A caller must
// handle the times from the returned count on, which is all of them when the step is not whole.
std::size_t WaveCache::gridPlaces(double start, const double* at, std::size_t n, std::int64_t* k,
                                  std::int64_t* r) const {
    if (!whole) return 0;
    std::size_t j = gridPlaceLanes(start, at, n, resolutionQuanta, kMaxQuanta, k, r);
    for (std::int64_t quanta = 0; j < n && quantaOf(start + at[j], quanta); ++j) {
        const GridPlace place = ofQuanta(quanta);
        k[j] = place.k;
        r[j] = place.r;
    }
    return j;
}

template <>
WaveCache::RecentTable<float>& WaveCache::recent<float>() {
    return recentReal;
}

template <>
WaveCache::RecentTable<std::complex<float>>& WaveCache::recent<std::complex<float>>() {
    return recentComplex;
}

template <>
ShapeIndex<float>& WaveCache::shapes<float>() {
    return realShapes;
}

template <>
ShapeIndex<std::complex<float>>& WaveCache::shapes<std::complex<float>>() {
    return complexShapes;
}

template <>
WaveCache::NameMap<float>& WaveCache::cacheOf<float>() {
    return realCache;
}

template <>
WaveCache::NameMap<std::complex<float>>& WaveCache::cacheOf<std::complex<float>>() {
    return complexCache;
}

// Remembers the last table per sample type, so a run of pulses with one name and offset skips both
// map lookups. With resolution 1.0, a place of k = 2 and r = 3 gives grid time 2.0 and an offset
// of three quanta. The slot carries a bare pointer; the remembered entry and the map own the
// table.
template <class T>
WaveCache::TableSlot<T> WaveCache::findSlot(const std::string& name, double t) {
    const auto [k, r] = gridPlace(name, t);
    RecentTable<T>& last = recent<T>();
    if (!last.table || last.offsetKey != r || last.name != name) {
        last.table = tableAt(cacheOf<T>(), name, r);
        last.name = name;
        last.offsetKey = r;
    }
    return {last.table.get(), static_cast<double>(k) * resolution,
            static_cast<double>(r) * kTimeQuantum};
}

template WaveCache::TableSlot<float> WaveCache::findSlot<float>(const std::string&, double);
template WaveCache::TableSlot<std::complex<float>> WaveCache::findSlot<std::complex<float>>(
    const std::string&, double);

CacheSlot<float> WaveCache::lookupReal(const std::string& name, double t) {
    const auto held = lock();
    const auto slot = findSlot<float>(name, t);
    // findSlot has just left the remembered entry at this slot's table, so copying its shared
    // pointer before the lock goes gives the caller a share of the right one.
    return {recentReal.table, slot.gridTime, slot.offset};
}

CacheSlot<std::complex<float>> WaveCache::lookupComplex(const std::string& name, double t) {
    const auto held = lock();
    const auto slot = findSlot<std::complex<float>>(name, t);
    return {recentComplex.table, slot.gridTime, slot.offset};
}

std::shared_ptr<ShapeTable<std::complex<float>>> WaveCache::complexTableAtZero(
    const std::string& name) {
    requireUsable();
    const auto held = lock();
    // Key 0 is the offset of a pulse that starts exactly on a grid point. The remembered entry is
    // neither read nor changed.
    return tableAt(complexCache, name, 0);
}

// Holds the cache's lock throughout and takes the shards' locks inside it, so code holding a
// shard's lock must not wait for the cache's.
std::string WaveCache::repr() const {
    const auto held = lock();
    std::ostringstream os;
    os << "resolution: " << resolution << "\n\n";
    os << "realCache:\n";
    printListing(os, listingOf(realCache, realShapes));
    os << "\ncomplexCache:\n";
    printListing(os, listingOf(complexCache, complexShapes));
    return os.str();
}

}  // namespace pulsewave
