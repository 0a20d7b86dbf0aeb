/*
 * Turns an envelope graph into float or complex float samples and can fit them to a time window.
 * The plain decodeSamples makes its cache and budget checks first, then samples the root on the
 * calling thread or, for deep graphs, on a wide stack. The windowed overload runs the plain one,
 * then has cropToWindow edit the resulting vector in place. Throughout, t0 is the time of the
 * first sample and must change together with the vector.
 */
#include "decode/Decoder.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "common/Constants.hpp"
#include "decode/SamplingWork.hpp"
#include "decode/WideStack.hpp"
#include "sampling/SampleLimits.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

template <class T, class Sample>
std::shared_ptr<Samples<T>> materialise(const EnvPtr& env, WaveCache& wc, Sample sample,
                                        double& t0) {
    TimeFuncResult<T> r = sample();
    t0 = r.t0;
    // A sum's vector is freshly built with scale 1 and no factors: take it over.
    if (env->envType == EnvType::EnvSum) return r.samples->data;
    return r.samples->evaluate(wc.outputs.of<T>().reuse(r.samples->size()));
}

void requireFiniteWindow(double start, double end) {
    if (std::isfinite(start) && std::isfinite(end)) return;
    std::ostringstream os;
    os << "Window start and end must be finite, got start " << start << " and end " << end << ".";
    throw std::invalid_argument(os.str());
}

// T must match d.isComplex, else std::get throws std::bad_variant_access.
template <class T>
void crop(DecodedSamples& d, double start, double end, const WaveCache& wc) {
    auto& vec = std::get<std::shared_ptr<Samples<T>>>(d.samples);
    d.t0 = cropToWindow(d.t0, *vec, start, end, wc);
}

DecodedSamples sampleRoot(const EnvPtr& env, WaveCache& wc) {
    DecodedSamples d{env->is_complex(), {}, 0.0};
    if (d.isComplex)
        d.samples = materialise<std::complex<float>>(
            env, wc, [&] { return env->complexTimeFunc(wc, 0.0); }, d.t0);
    else
        d.samples = materialise<float>(env, wc, [&] { return env->realTimeFunc(wc, 0.0); }, d.t0);
    return d;
}

}  // namespace

DecodedSamples decodeSamples(const EnvPtr& env, WaveCache& wc) {
    wc.requireUsable();
    requireWithinBudget(env, wc);
    if (env->depth() <= kShallowDepth) return sampleRoot(env, wc);
    DecodedSamples d;
    // Capturing locals by reference works because the call returns only once the work is done.
    runOnWideStack([&] { d = sampleRoot(env, wc); });
    return d;
}

DecodedSamples decodeSamples(const EnvPtr& env, WaveCache& wc, double start, double end) {
    wc.requireUsable();
    // Checked before decoding, so a bad window costs no sampling.
    requireFiniteWindow(start, end);
    DecodedSamples d = decodeSamples(env, wc);
    if (d.isComplex)
        crop<std::complex<float>>(d, start, end, wc);
    else
        crop<float>(d, start, end, wc);
    return d;
}

template <class T>
double cropToWindow(double& t0, Samples<T>& samples, double start, double end,
                    const WaveCache& wc) {
    const double res = wc.resolution;
    const double quanta = static_cast<double>(wc.resolutionQuanta);
    const double m = static_cast<double>(samples.size());
    const double first = t0;
    // Time of the last sample itself, not one step past it; for an empty vector it lies one step
    // before t0.
    const double last = t0 + (m - 1) * res;

    const double s = res * (std::round(start / kTimeQuantum) / quanta);
    double front = 0.0;  // > 0: zeros to insert; < 0: samples to remove
    if (first > s)
        front = std::round((first - s) / res);
    else if (s > last)
        // Both window messages are the documented texts callers match; keep them verbatim.
        throw std::runtime_error("Input start > env.end()!");
    else
        front = -std::round((s - first) / res);

    // The last sample wanted lies one step before end. With resolution 1, five samples from t0 = 2
    // and window [0, 10): s = 0 and front = 2, e = 9 and back = 3, giving ten samples.
    const double e = res * (std::round(end / kTimeQuantum) / quanta - 1);
    double back = 0.0;
    if (e > last)
        back = std::round((e - last) / res);
    else if (first > e)
        throw std::runtime_error("Input end < env.start()!");
    else
        back = -std::round((last - e) / res);

    // Trims that together remove every sample (a window that ends before it starts)
    // leave an empty vector.
    const double kept = m + front + back;
    if (kept <= 0.0 || (front < 0.0 && back < 0.0 && -front - back >= m)) {
        samples.clear();
        t0 = s;
        return s;
    }
    // Checked while the count is still a double, before the casts and the allocation below.
    checkSampleCount(kept, "The requested window");

    // The throws above keep each trim below the sample count, so neither subtraction nor erase
    // runs past the vector.
    if (back < 0.0)
        samples.resize(samples.size() - static_cast<std::size_t>(-back));
    else
        samples.resize(samples.size() + static_cast<std::size_t>(back), T(0.0f));
    if (front < 0.0) {
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(-front));
    } else if (front > 0.0) {
        samples.insert(samples.begin(), static_cast<std::size_t>(front), T(0.0f));
    }
    // Whole samples were moved, so a window start between grid points relabels the samples by up
    // to half a step.
    t0 = s;
    return s;
}

// The header only declares the template, so other sources link against these two instantiations.
template double cropToWindow<float>(double&, Samples<float>&, double, double, const WaveCache&);
template double cropToWindow<std::complex<float>>(double&, Samples<std::complex<float>>&, double,
                                                  double, const WaveCache&);

}  // namespace pulsewave
