/*
 * Turns a caller's sample array into an envelope. Construction checks the array, builds a cache
 * key from its contents and stores a padded copy as either real or complex samples; which of the
 * two pointers is set then steers the other methods. When the cache's grid matches the array's
 * own, the time functions and plain runs hand out the stored samples directly. Otherwise they
 * defer to Envelope, and realShape() and complexShape() produce resampled arrays. make() and
 * record() convert from and to the serialized form.
 */
#include "envelopes/primitives/Sampled.hpp"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "common/NodePool.hpp"
#include "kernels/ResampleLanes.hpp"
#include "sampling/SampleLimits.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

bool finiteSample(float v) { return std::isfinite(v); }
bool finiteSample(std::complex<float> v) {
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// Throws the type that make() catches and rethrows as std::runtime_error, so a bad argument and a
// bad serialized record stay distinguishable.
[[noreturn]] void refuse(const std::string& what) {
    throw std::invalid_argument("Sampled: " + what);
}

template <class S>
void checkArguments(double start, const std::vector<S>& samples, double dt) {
    if (!std::isfinite(start)) refuse("start " + std::to_string(start) + " is not finite.");
    // Written as !(dt > 0) so that NaN is refused too; dt < 0 || dt == 0 would let it through to
    // the next test only.
    if (!(dt > 0) || !std::isfinite(dt))
        refuse("dt must be a positive, finite time step, not " + std::to_string(dt) + ".");
    if (samples.empty()) refuse("the sample array is empty.");
    for (std::size_t k = 0; k < samples.size(); ++k)
        if (!finiteSample(samples[k]))
            refuse("sample " + std::to_string(k) +
                   " is not finite; samples must be finite numbers.");
    // The 2 stands for the zeros padded() appends: 1000 samples are checked as 1002.
    checkSampleCount(static_cast<double>(samples.size()) + 2, "Sampled");
}

template <class T>
std::int64_t bitsOf(T v) {
    // T may have at most eight bytes; starting from zero fixes the bytes a narrower T leaves
    // unwritten.
    std::int64_t out = 0;
    std::memcpy(&out, &v, sizeof v);
    return out;
}

// dt, interpolation, kind, length, then the samples' own bits: equal keys mean equal arrays,
// so the cache never hands one array's shape to another.
template <class S>
std::shared_ptr<std::vector<std::int64_t>> contentFeatures(const std::vector<S>& samples, double dt,
                                                           Interpolation kind) {
    constexpr std::size_t head = 4;
    const std::size_t bytes = samples.size() * sizeof(S);
    // Rounds the bytes up to whole 64-bit words: three floats take 12 bytes, so 2 words after the
    // 4 of the head. The unused tail stays zero, which keeps the keys of equal arrays equal. The
    // length in the head tells {1, 2, 3} from {1, 2, 3, 0}, and the element size tells a single 1
    // from a single 1+0i, whose words would otherwise match.
    auto f = std::make_shared<std::vector<std::int64_t>>(head + (bytes + 7) / 8, 0);
    (*f)[0] = bitsOf(dt);
    (*f)[1] = static_cast<std::int64_t>(kind);
    (*f)[2] = sizeof(S);
    (*f)[3] = static_cast<std::int64_t>(samples.size());
    std::memcpy(f->data() + head, samples.data(), bytes);
    return f;
}

template <class S>
std::shared_ptr<Samples<S>> padded(const std::vector<S>& samples) {
    auto out = std::make_shared<Samples<S>>();
    // Reserving the final size first lets the resize below append the zeros without moving the
    // samples.
    out->reserve(samples.size() + 2);
    out->assign(samples.begin(), samples.end());
    out->resize(samples.size() + 2, S(0));
    return out;
}

template <class T>
T toSample(double v) {
    return T(static_cast<float>(v));
}
// Chosen when the source samples are complex. It needs a complex T, which holds because
// realShape() never resamples complexSamples.
template <class T>
T toSample(std::complex<double> v) {
    return T(static_cast<float>(v.real()), static_cast<float>(v.imag()));
}

}  // namespace

Sampled::Sampled(double start, std::vector<float> samples, double dt, Interpolation kind)
    : Defined(start, start + static_cast<double>(samples.size()) * dt, false, 1.0f),
      dt(dt),
      interpolation(kind),
      count(samples.size()) {
    // Runs before the key and the copy are made, so a refused array costs neither. The end time
    // was already computed in the initializer list, but a throw here means no object exists to
    // carry it.
    checkArguments(start, samples, dt);
    features = contentFeatures(samples, dt, kind);
    realSamples = padded(samples);
}

Sampled::Sampled(double start, std::vector<std::complex<float>> samples, double dt,
                 Interpolation kind)
    : Defined(start, start + static_cast<double>(samples.size()) * dt, true, 1.0f),
      dt(dt),
      interpolation(kind),
      count(samples.size()) {
    checkArguments(start, samples, dt);
    features = contentFeatures(samples, dt, kind);
    complexSamples = padded(samples);
}

// Writes gridTime only when it returns true. The step must equal dt exactly, and the shifted start
// must be a whole number of steps: with resolutionQuanta 1000, a start at 5000 quanta gives step
// 5, while 5400 leaves 400 and is refused.
bool Sampled::onOwnGrid(WaveCache& wc, double shift, double& gridTime) const {
    wc.requireUsable();
    if (wc.resolution != dt) return false;
    const std::int64_t q = wc.toQuanta(startTime + shift, "The start of Sampled");
    if (q % wc.resolutionQuanta != 0) return false;
    gridTime = static_cast<double>(q / wc.resolutionQuanta) * wc.resolution;
    return true;
}

// On its own grid the array is its own cached shape: no lookup, no copy until the root.
TimeFuncResult<float> Sampled::realTimeFunc(WaveCache& wc, double shift) const {
    double gridTime;
    // The pointer test comes first, so a complex array goes straight to the Envelope version. The
    // result shares realSamples rather than copying it, which relies on the samples staying
    // unwritten after construction.
    if (realSamples && onOwnGrid(wc, shift, gridTime))
        return {std::make_shared<LazyArray<float>>(amp, realSamples), gridTime};
    return Envelope::realTimeFunc(wc, shift);
}

// A real array does not take the short path here even on its own grid, because complexSamples is
// null; its complex form has to be built.
TimeFuncResult<std::complex<float>> Sampled::complexTimeFunc(WaveCache& wc, double shift) const {
    double gridTime;
    if (complexSamples && onOwnGrid(wc, shift, gridTime))
        return {std::make_shared<LazyArray<std::complex<float>>>(std::complex<float>(amp, 0.0f),
                                                                 complexSamples),
                gridTime};
    return Envelope::complexTimeFunc(wc, shift);
}

bool Sampled::plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const {
    double gridTime;
    if (realSamples && onOwnGrid(wc, shift, gridTime)) {
        // The run holds a raw pointer, so this envelope must keep the samples alive while the run
        // is in use.
        run = {realSamples.get(), amp, gridTime, nullptr, nullptr, nullptr, {}};
        return true;
    }
    return Envelope::plainRealRun(wc, shift, run);
}

bool Sampled::plainComplexRun(WaveCache& wc, double shift,
                              PlainRun<std::complex<float>>& run) const {
    double gridTime;
    if (complexSamples && onOwnGrid(wc, shift, gridTime)) {
        run = {complexSamples.get(),
               std::complex<float>(amp, 0.0f),
               gridTime,
               nullptr,
               nullptr,
               nullptr,
               {}};
        return true;
    }
    return Envelope::plainComplexRun(wc, shift, run);
}

template <class T, class S>
std::shared_ptr<Samples<T>> Sampled::resample(const Samples<S>& src, double offset, std::uint64_t n,
                                              double resolution) const {
    auto out = makeSampleVector<T>(n);
    T* dst = out->data();
    // Every grid point falls on a sample, so values are copied without interpolation and keep
    // their exact bits. This also serves a real array wanted as complex on its own grid. Entries
    // from count onwards keep the zeros of the new vector.
    if (resolution == dt && offset == 0) {
        for (std::uint64_t i = 0; i < n && i < count; ++i) dst[i] = T(src[i]);
        return out;
    }
    const Resampler<S> curve(src.data(), count, interpolation);
    const SamplePositions at(offset, resolution, dt);
    // Vector lanes are tried for real input and output only. If a lane function returns false, the
    // scalar loop below fills the whole output from sample 0.
    if constexpr (std::is_same_v<T, float> && std::is_same_v<S, float>) {
        const GaussianPath lanes = widestResamplePath();
        if (interpolation == Interpolation::Linear &&
            linearLanes(lanes, src.data(), count, at, n, dst))
            return out;
        if (interpolation == Interpolation::Cubic &&
            cubicLanes(lanes, src.data(), curve.slopeValues(), count, at, n, dst))
            return out;
    }
    // The kind travels as a type, so valueOf is selected at compile time and the switch runs once
    // per call, not once per sample.
    const auto fill = [&](auto kind) {
        for (std::uint64_t i = 0; i < n; ++i)
            dst[i] = toSample<T>(curve.template valueOf<decltype(kind)::value>(at(i)));
    };
    switch (interpolation) {
        case Interpolation::Hold:
            fill(std::integral_constant<Interpolation, Interpolation::Hold>{});
            break;
        case Interpolation::Linear:
            fill(std::integral_constant<Interpolation, Interpolation::Linear>{});
            break;
        case Interpolation::Cubic:
            fill(std::integral_constant<Interpolation, Interpolation::Cubic>{});
            break;
    }
    return out;
}

std::shared_ptr<Samples<float>> Sampled::realShape(double offset, std::uint64_t n,
                                                   double resolution) const {
    if (!realSamples) return Envelope::realShape(offset, n, resolution);
    return resample<float>(*realSamples, offset, n, resolution);
}

std::shared_ptr<Samples<std::complex<float>>> Sampled::complexShape(double offset, std::uint64_t n,
                                                                    double resolution) const {
    // One of the two arrays is set by each constructor, so a null realSamples means complexSamples
    // can be dereferenced.
    if (realSamples) return resample<std::complex<float>>(*realSamples, offset, n, resolution);
    return resample<std::complex<float>>(*complexSamples, offset, n, resolution);
}

// Reads realSamples without testing it: callers must use it for real arrays only.
std::vector<double> Sampled::derivativeShape(double offset, std::uint64_t n,
                                             double resolution) const {
    std::vector<double> out(n);
    const Resampler<float> curve(realSamples->data(), count, interpolation);
    const SamplePositions at(offset, resolution, dt);
    for (std::uint64_t i = 0; i < n; ++i) out[i] = curve.derivative(at(i), dt);
    return out;
}

EnvPtr Sampled::make(const Record& r) {
    // Both codes are checked before use, since the cast below would accept a number that matches
    // no case in resample().
    if (r.interpolation > static_cast<std::uint8_t>(Interpolation::Cubic))
        throw std::runtime_error("Serialized envelope has an unknown Sampled interpolation code " +
                                 std::to_string(r.interpolation) + ".");
    if (r.dtype > 1)
        throw std::runtime_error("Serialized envelope has a bad Sampled dtype code " +
                                 std::to_string(r.dtype) + " (0 float32, 1 complex64).");
    const auto kind = static_cast<Interpolation>(r.interpolation);
    // The constructor repeats its argument checks on the stored values; their failures are
    // reported as a damaged record.
    try {
        if (r.dtype == 0) return makeNode<Sampled>(r.start, r.real, r.dt, kind);
        return makeNode<Sampled>(r.start, r.complex, r.dt, kind);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("Serialized envelope has a Sampled record that "
                                             "cannot be built: ") +
                                 e.what());
    }
}

Sampled::Record Sampled::record() const {
    Record r{startTime,
             dt,
             static_cast<std::uint8_t>(interpolation),
             static_cast<std::uint8_t>(realSamples ? 0 : 1),
             count,
             {},
             {}};
    if (realSamples)
        r.real.assign(realSamples->begin(), realSamples->begin() + count);
    else
        r.complex.assign(complexSamples->begin(), complexSamples->begin() + count);
    return r;
}

}  // namespace pulsewave
