#include "envelopes/composites/PrimitiveRuns.hpp"

#include "sampling/WaveCache.hpp"

namespace pulsewave {

namespace {

bool plainRun(const Envelope& env, WaveCache& wc, double shift, PlainRun<float>& run) {
    return env.plainRealRun(wc, shift, run);
}

bool plainRun(const Envelope& env, WaveCache& wc, double shift,
              PlainRun<std::complex<float>>& run) {
    return env.plainComplexRun(wc, shift, run);
}

}  // namespace

template <class T>
void PrimitiveRuns<T>::sample(const Envelope& env, double shift, PlainRun<T>& run) {
    // Placed as the primitive places itself: the same start, offset key and grid time. A
    // train asks the same primitive for its start each time: it is asked once.
    if (&env != started) {
        start = env.start();
        started = &env;
    }
    const auto place = wc.gridPlace(env.name, start + shift);
    if (&env == last && place.r == lastOffset) {
        run.data = lastShape;
        run.scale = T(env.amp);
        run.t0 = static_cast<double>(place.k) * wc.resolution;
        run.owner.reset();
        run.factor = nullptr;
        run.factorOwner.reset();
        return;
    }
    plainRun(env, wc, shift, run);
    // Only the cache's own shapes repeat: one made for a single request is not kept.
    last = run.owner ? nullptr : &env;
    lastOffset = place.r;
    lastShape = run.data;
}

template class PrimitiveRuns<float>;
template class PrimitiveRuns<std::complex<float>>;

}  // namespace pulsewave
