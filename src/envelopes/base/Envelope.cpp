#include "envelopes/base/Envelope.hpp"

#include <stdexcept>

#include "sampling/SampleLimits.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

template <class T>
using CachedShape = Envelope::CachedShape<T>;

// Looks the shape up for the start's grid offset and computes it on a miss.
template <class T, class Shape>
CachedShape<T> cachedShape(const Envelope& env, WaveCache& wc, double shift, Shape shape) {
    const auto slot = wc.findSlot<T>(env.name, env.start() + shift);
    auto& recent = wc.recentShape<T>();
    if (recent.table == slot.table && recent.features == env.features)
        return {recent.entry, slot.gridTime};
    const EnvFeature key{env.features};
    auto it = slot.table->find(key);
    if (it == slot.table->end()) {
        const std::uint64_t count = primitiveSampleCount(env.duration(), wc.resolution, env.name);
        it = slot.table->emplace(key, shape(slot.offset, count, wc.resolution)).first;
    }
    recent = {slot.table, env.features, &it->second};
    return {&it->second, slot.gridTime};
}

}  // namespace

Envelope::Envelope(const NodeInfo& info, double start, double end, bool is_complex, float amp)
    : AbstractEnvelope(info),
      name(info.name),
      startTime(start),
      endTime(end),
      isComplexFlag(is_complex),
      amp(amp) {}

template <>
CachedShape<float> Envelope::cached<float>(WaveCache& wc, double shift) const {
    return cachedShape<float>(*this, wc, shift,
                              [this](double offset, std::uint64_t count, double res) {
                                  return realShape(offset, count, res);
                              });
}

template <>
CachedShape<std::complex<float>> Envelope::cached<std::complex<float>>(WaveCache& wc,
                                                                       double shift) const {
    return cachedShape<std::complex<float>>(*this, wc, shift,
                                            [this](double offset, std::uint64_t count, double res) {
                                                return complexShape(offset, count, res);
                                            });
}

TimeFuncResult<float> Envelope::realTimeFunc(WaveCache& wc, double shift) const {
    const auto shape = cached<float>(wc, shift);
    return {std::make_shared<LazyArray<float>>(amp, *shape.entry), shape.gridTime};
}

TimeFuncResult<std::complex<float>> Envelope::complexTimeFunc(WaveCache& wc, double shift) const {
    const auto shape = cached<std::complex<float>>(wc, shift);
    return {std::make_shared<LazyArray<std::complex<float>>>(std::complex<float>(amp, 0.0f),
                                                             *shape.entry),
            shape.gridTime};
}

bool Envelope::plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const {
    const auto shape = cached<float>(wc, shift);
    run = {shape.entry->get(), amp, shape.gridTime};
    return true;
}

bool Envelope::plainComplexRun(WaveCache& wc, double shift,
                               PlainRun<std::complex<float>>& run) const {
    const auto shape = cached<std::complex<float>>(wc, shift);
    run = {shape.entry->get(), std::complex<float>(amp, 0.0f), shape.gridTime};
    return true;
}

// "NOT implemented." is the module's documented text for a shape a class does not have.
std::shared_ptr<std::vector<float>> Envelope::realShape(double, std::uint64_t, double) const {
    throw std::runtime_error("NOT implemented.");
}

std::shared_ptr<std::vector<std::complex<float>>> Envelope::complexShape(double, std::uint64_t,
                                                                         double) const {
    throw std::runtime_error("NOT implemented.");
}

}  // namespace pulsewave
