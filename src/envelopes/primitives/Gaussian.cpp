#include "envelopes/primitives/Gaussian.hpp"

#include <algorithm>
#include <cmath>

#include "common/Constants.hpp"
#include "kernels/GaussianRun.hpp"

namespace pulsewave {

Gaussian::Gaussian(double t0, double w, float amp)
    : RealPrimitive(t0 - 3 * w, t0 + 3 * w, amp),
      t0(t0),
      w(w),
      sigma(w / std::sqrt(8 * std::log(2.0))) {
    setShapeKey({{w, kTimeQuantum}});
}

template <class T>
std::shared_ptr<Samples<T>> Gaussian::shape(double offset, std::uint64_t count,
                                            double resolution) const {
    // A complex shape is the real one in its real parts; its imaginary parts stay zero. Every
    // real part is written.
    constexpr std::size_t kStride = sizeof(T) / sizeof(float);
    auto out = makeSampleVector<T>(count, kStride == 1);
    gaussianRun(3 * w + offset, (sigma + sigma) * sigma, resolution, count,
                reinterpret_cast<float*>(out->data()), kStride);
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Gaussian.
template std::shared_ptr<Samples<float>> Gaussian::shape<float>(double, std::uint64_t,
                                                                double) const;
template std::shared_ptr<Samples<std::complex<float>>> Gaussian::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

}  // namespace pulsewave
