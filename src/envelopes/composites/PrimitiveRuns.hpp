#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "envelopes/base/Envelope.hpp"
#include "sampling/PlainRun.hpp"

namespace pulsewave {

class WaveCache;

// The plain runs of primitives along one sum: a child that is the primitive of the child
// before, at the same grid offset, gets the same cached shape without asking the cache,
// as the copies of a pulse repeated on the grid do. Lives for one accumulation, while the
// sum holds its children.
template <class T>
class PrimitiveRuns {
public:
    explicit PrimitiveRuns(WaveCache& wc) : wc(wc) {}

    // Fills `run` as env's plain run at `shift` does.
    void sample(const Envelope& env, double shift, PlainRun<T>& run);

private:
    WaveCache& wc;
    const Envelope* last = nullptr;
    std::int64_t lastOffset = 0;
    const Samples<T>* lastShape = nullptr;
    const Envelope* started = nullptr;
    double start = 0.0;
};

extern template class PrimitiveRuns<float>;
extern template class PrimitiveRuns<std::complex<float>>;

}  // namespace pulsewave
