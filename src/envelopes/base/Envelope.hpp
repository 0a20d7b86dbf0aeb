#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Base of the primitives and MixExp: shared parameters and sampling through the cache.
class Envelope : public AbstractEnvelope {
public:
    double start() const override { return startTime; }
    double end() const override { return endTime; }
    bool is_complex() const override { return isComplexFlag; }
    std::string repr() const override { return name; }
    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    bool plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const override;
    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override;
    const Envelope* shiftedPrimitive(double&) const override { return this; }

    // Normalized shape: element i at time i*resolution - offset after the start.
    virtual std::shared_ptr<Samples<float>> realShape(double offset, std::uint64_t count,
                                                      double resolution) const;
    virtual std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset,
                                                                       std::uint64_t count,
                                                                       double resolution) const;

    std::string name;
    double startTime;
    double endTime;
    bool isComplexFlag;
    float amp;
    std::shared_ptr<std::vector<std::int64_t>> features;
    // The exact parameters `features` are rounded from, in the same order.
    std::shared_ptr<const std::vector<double>> shapeParams;
    // False when a parameter cannot be rounded into the key (NaN, or |value / quantum| of
    // 2^63 or more): the shape is then computed for each request and never cached.
    bool cacheable = true;

    // EnvFeature::hashOf(*features), computed once: an array's key holds all its samples.
    std::uint64_t featuresHash() const;

private:
    // The features vector last hashed and its hash (stored before it), so that a vector
    // set after a first hash is hashed again.
    mutable std::atomic<const void*> hashedFeatures{nullptr};
    mutable std::atomic<std::uint64_t> hashOfFeatures{0};

protected:
    // The name is the definition's: the primitive's repr and its first cache key.
    Envelope(const NodeInfo& info, double start, double end, bool is_complex, float amp);

    // A shape parameter and the quantum its cache key is rounded to. `exact` is false for a
    // parameter that only sets the number of samples, which the caller matches itself.
    struct ShapeParam {
        double value;
        double quantum;
        bool exact = true;
    };
    // Sets `features` to each parameter in whole quanta (halves away from zero) and keeps
    // the exact values of the exact ones in `shapeParams`.
    void setShapeKey(std::initializer_list<ShapeParam> params);

public:
    // Where the shape sits in the cache, and the grid time of its sample 0.
    template <class T>
    struct CachedShape {
        const std::shared_ptr<Samples<T>>* entry;  // the cache's entry, or null
        std::shared_ptr<Samples<T>> own;           // else a shape made for this request
        double gridTime;

        const std::shared_ptr<Samples<T>>& samples() const { return entry ? *entry : own; }
    };

    // ShapeIndex::prefetchSlot for the shape at a start shifted by `shift`: null where the
    // start cannot be placed without gridPlace's checks or the shape has no key. Never throws.
    template <class T>
    const void* prefetchShape(WaveCache& wc, double shift) const;
    // The same for the shape at offset key `offsetKey`.
    template <class T>
    const void* prefetchShapeAt(WaveCache& wc, std::int64_t offsetKey) const;

    // The cache's entries of this primitive's shapes at offset keys offsetKeys[q], q < n, of
    // starts placed already, looked up or made in order as plain runs at those starts would
    // find them: out[q] is null where such a run would be a shape of its own. For a primitive
    // that is cacheable and whose plain runs are its cached shapes.
    template <class T>
    void cachedRun(WaveCache& wc, const std::int64_t* offsetKeys, std::size_t n,
                   const std::shared_ptr<Samples<T>>** out) const;
    // False for a class whose plain runs are not always its cached shapes (see Sampled).
    virtual bool plainRunsCached() const { return true; }

private:
    // The cached shape for a start shifted by `shift`, computed on a miss; `known` is where
    // the caller placed that start, if it did.
    template <class T>
    CachedShape<T> cached(WaveCache& wc, double shift, const KnownPlace& known = {}) const;
};

}  // namespace pulsewave
