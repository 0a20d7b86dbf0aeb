#pragma once

#include <complex>
#include <memory>
#include <variant>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"
#include "sampling/Samples.hpp"

namespace pulsewave {

class WaveCache;

// Materialised samples of a root envelope; the vector never belongs to the cache.
struct DecodedSamples {
    bool isComplex;
    std::variant<std::shared_ptr<Samples<float>>, std::shared_ptr<Samples<std::complex<float>>>>
        samples;
    double t0;
};

DecodedSamples decodeSamples(const EnvPtr& env, WaveCache& wc);
// Decodes and pads or trims to the window [start, end).
DecodedSamples decodeSamples(const EnvPtr& env, WaveCache& wc, double start, double end);

// Pads or trims `samples` in place to the window; returns the new t0.
template <class T>
double cropToWindow(double& t0, Samples<T>& samples, double start, double end, const WaveCache& wc);

}  // namespace pulsewave
