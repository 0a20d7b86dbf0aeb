#pragma once

#include <cstdint>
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

    // Normalized shape: element i at time i*resolution - offset after the start.
    virtual std::shared_ptr<std::vector<float>> realShape(double offset, std::uint64_t count,
                                                          double resolution) const;
    virtual std::shared_ptr<std::vector<std::complex<float>>> complexShape(double offset,
                                                                           std::uint64_t count,
                                                                           double resolution) const;

    std::string name;
    double startTime;
    double endTime;
    bool isComplexFlag;
    float amp;
    std::shared_ptr<std::vector<std::int64_t>> features;

protected:
    // The name is the definition's: the primitive's repr and its first cache key.
    Envelope(const NodeInfo& info, double start, double end, bool is_complex, float amp);

public:
    // Where the shape sits in the cache, and the grid time of its sample 0.
    template <class T>
    struct CachedShape {
        const std::shared_ptr<std::vector<T>>* entry;
        double gridTime;
    };

private:
    // The cached shape for a start shifted by `shift`, computed on a miss.
    template <class T>
    CachedShape<T> cached(WaveCache& wc, double shift) const;
};

}  // namespace pulsewave
