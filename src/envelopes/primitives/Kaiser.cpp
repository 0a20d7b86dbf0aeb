/*
 * Samples a Kaiser window through one kernel built at construction: valueAt and derivativeAt query
 * it at a single time, while shape hands it to kaiserRun for a whole run.
 */
#include "envelopes/primitives/Kaiser.hpp"

#include <cmath>

#include "common/Constants.hpp"
#include "kernels/KaiserRun.hpp"

namespace pulsewave {

// The kernel takes the constructor's arguments, so assigning to tlen or beta later would not
// update it.
Kaiser::Kaiser(double t0, double tlen, float amp, double beta)
    : WindowPrimitive(t0, t0 + tlen, amp), t0(t0), tlen(tlen), beta(beta), kernel(tlen, beta) {
    setShapeKey({{tlen, kTimeQuantum}, {beta, kTimeQuantum}});
}

double Kaiser::valueAt(double tau) const { return kernel.value(tau); }

template <class T>
std::shared_ptr<Samples<T>> Kaiser::shape(double offset, std::uint64_t count,
                                          double resolution) const {
    auto out = makeSampleVector<T>(count);
    // A complex shape is the real one in its real parts; its imaginary parts stay zero.
    kaiserRun(kernel, offset, resolution, count, reinterpret_cast<float*>(out->data()),
              sizeof(T) / sizeof(float));
    return out;
}

// The template body is visible only here, so both sample types are instantiated for callers in
// other files.
template std::shared_ptr<Samples<float>> Kaiser::shape<float>(double, std::uint64_t, double) const;
template std::shared_ptr<Samples<std::complex<float>>> Kaiser::shape<std::complex<float>>(
    double, std::uint64_t, double) const;
double Kaiser::derivativeAt(double tau) const { return kernel.derivative(tau); }

}  // namespace pulsewave
