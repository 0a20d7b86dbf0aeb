#pragma once

#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/Constants.hpp"
#include "sampling/CacheMutex.hpp"
#include "sampling/CacheSlot.hpp"
#include "sampling/OutputPool.hpp"
#include "sampling/ShapeIndex.hpp"

namespace pulsewave {

class AbstractEnvelope;

// Default of WaveCache::samplingBudget: about 5e8 samples computed, scaled or added (a
// second or so, and at most a few GiB, for any graph), twice the largest single array.
inline constexpr std::uint64_t kDefaultSamplingBudget = std::uint64_t{1} << 29;

// Grid of one resolution and the shapes sampled on it, real and complex apart.
//
// Primitives keep their shapes in a ShapeIndex (see there); the tables by name and offset
// serve MixExp's carriers and direct lookups, and the text lists both.
//
// Threads may share a cache. One mutex guards the tables, the remembered lookup and
// lastMeasured; it is held for lookups only, never while a shape is computed. A missing
// shape gets an empty entry first: the thread that made it computes the shape without the
// lock and fills it in, while threads wanting the same shape wait for it, so each shape is
// computed once. A failed or interrupted computation removes its entry. Filled entries
// never change or move, so their samples are read without the lock.
class WaveCache {
public:
    template <class T>
    using NameMap =
        std::unordered_map<std::string,
                           std::unordered_map<std::int64_t, std::shared_ptr<ShapeTable<T>>>>;

    explicit WaveCache(double resolution);
    // The remembered lookups point into this cache's own tables.
    WaveCache(const WaveCache&) = delete;
    WaveCache& operator=(const WaveCache&) = delete;

    // The lookup without taking a share of the table: the cache keeps it alive.
    template <class T>
    struct TableSlot {
        ShapeTable<T>* table;
        double gridTime;
        double offset;
    };
    // Where a start falls on the grid: sample k and the offset key r of its table.
    struct GridPlace {
        std::int64_t k;
        std::int64_t r;
    };
    // Times beyond this many quanta have no int64 count.
    static constexpr double kMaxQuanta = 9.2e18;
    // Inline: every sampled primitive is placed, and the checks pass but for bad input.
    GridPlace gridPlace(const std::string& name, double t) const {
        if (!whole) requireUsable();
        std::int64_t quanta;
        if (!quantaOf(t, quanta)) quanta = startToQuanta(t, name);
        return ofQuanta(quanta);
    }
    // gridPlace of start + at[j], k[j] and r[j], for the leading j < n that it places without
    // its checks (which throw); returns how many. A train's starts are placed a block at a time.
    std::size_t gridPlaces(double start, const double* at, std::size_t n, std::int64_t* k,
                           std::int64_t* r) const;
    // The caller holds lock().
    template <class T>
    TableSlot<T> findSlot(const std::string& name, double t);

    std::unique_lock<CacheMutex> lock() const { return std::unique_lock<CacheMutex>(guard); }

    // The entry of `key` in `table`, computed by `compute()` with the lock released if it is
    // missing; null when the entry holds a shape of other exact parameters (the caller then
    // computes its own). `held` is a lock of this cache, held on entry and on return.
    template <class T, class Compute>
    const std::shared_ptr<Samples<T>>* fill(std::unique_lock<CacheMutex>& held,
                                            ShapeTable<T>& table, const EnvFeature& key,
                                            Compute compute);

    CacheSlot<float> lookupReal(const std::string& name, double t);
    CacheSlot<std::complex<float>> lookupComplex(const std::string& name, double t);
    std::shared_ptr<ShapeTable<std::complex<float>>> complexTableAtZero(const std::string& name);
    std::string repr() const;

    // Throws std::invalid_argument unless the resolution is a positive, finite, whole number
    // of quanta.
    void requireUsable() const;
    // A time in whole quanta; throws std::invalid_argument for times the grid cannot hold.
    std::int64_t toQuanta(double t) const { return toQuanta(t, "Time"); }
    // The same, naming `what` (an envelope's start, say) in the error.
    std::int64_t toQuanta(double t, const std::string& what) const;

    // The shapes of primitives, real and complex apart.
    template <class T>
    ShapeIndex<T>& shapes();

    double resolution;
    std::int64_t resolutionQuanta;
    // Unique to this cache for the life of the process: memos of one thread name it by this.
    const std::uint64_t serial;
    // Largest sampling work (see decode/SamplingWork.hpp) a decode through this cache may take.
    std::uint64_t samplingBudget;

    // The root whose sampling work was measured last, its size then (a sum's child count)
    // and its work on this grid.
    struct MeasuredRoot {
        std::weak_ptr<const AbstractEnvelope> node;
        std::size_t size = 0;
        std::uint64_t work = 0;
    };
    MeasuredRoot lastMeasured;

    // The carrier run a MixExp found last; carriers of one mix share their key vector, whose
    // address then names the entry without hashing. Guarded by lock().
    struct RecentCarrier {
        std::shared_ptr<const std::vector<std::int64_t>> features;
        const std::shared_ptr<Samples<std::complex<float>>>* entry = nullptr;
    };
    RecentCarrier recentCarrier;

    // Long outputs of decodes through this cache, recycled.
    OutputPools outputs;

private:
    bool usable;
    bool whole;
    // A start's whole quanta, halves away from zero; false where it has none or is too far
    // for an int64 (startToQuanta then checks it).
    static bool quantaOf(double t, std::int64_t& quanta) {
        const double q = t / kTimeQuantum;
        if (!(std::fabs(q) < kMaxQuanta)) return false;
        quanta = roundHalfAway(q);
        return true;
    }
    GridPlace ofQuanta(std::int64_t quanta) const {
        return {quanta / resolutionQuanta, quanta % resolutionQuanta};
    }

public:
    NameMap<float> realCache;
    NameMap<std::complex<float>> complexCache;

private:
    // The table of the most recent lookup, reused while name and offset key repeat.
    template <class T>
    struct RecentTable {
        std::string name;
        std::int64_t offsetKey = 0;
        std::shared_ptr<ShapeTable<T>> table;
    };
    template <class T>
    RecentTable<T>& recent();

    mutable CacheMutex guard;
    std::condition_variable_any filled;

    RecentTable<float> recentReal;
    RecentTable<std::complex<float>> recentComplex;
    ShapeIndex<float> realShapes;
    ShapeIndex<std::complex<float>> complexShapes;

    std::int64_t startToQuanta(double t, const std::string& name) const;
    template <class T>
    NameMap<T>& cacheOf();
};

template <class T, class Compute>
const std::shared_ptr<Samples<T>>* WaveCache::fill(std::unique_lock<CacheMutex>& held,
                                                   ShapeTable<T>& table, const EnvFeature& key,
                                                   Compute compute) {
    for (;;) {
        auto it = table.find(key);
        if (it == table.end()) break;
        if (!it->second) {  // another thread is computing it
            filled.wait(held);
            continue;
        }
        return it->first.sameParams(key) ? &it->second : nullptr;
    }
    std::shared_ptr<Samples<T>>* entry = &table.emplace(key, nullptr).first->second;
    std::shared_ptr<Samples<T>> shape;
    held.unlock();
    try {
        shape = compute();
    } catch (...) {
        held.lock();
        table.erase(key);
        filled.notify_all();
        throw;
    }
    held.lock();
    *entry = std::move(shape);
    filled.notify_all();
    return entry;
}

}  // namespace pulsewave
