#include "envelopes/primitives/Gaussian.hpp"

#include <algorithm>
#include <cmath>

#include "common/Constants.hpp"
#include "kernels/ExpRecurrence.hpp"

namespace pulsewave {

Gaussian::Gaussian(double t0, double w, float amp)
    : RealPrimitive(t0 - 3 * w, t0 + 3 * w, amp),
      t0(t0),
      w(w),
      sigma(w / std::sqrt(8 * std::log(2.0))) {
    setShapeKey({{w, kTimeQuantum}});
}

template <class T>
std::shared_ptr<std::vector<T>> Gaussian::shape(double offset, std::uint64_t count,
                                                double resolution) const {
    auto out = makeSampleVector<T>(count);
    T* dst = out->data();
    const double c = 3 * w + offset;
    const double denom = (sigma + sigma) * sigma;
    const auto exact = [&](std::uint64_t i) {
        const double x = static_cast<double>(i) * resolution - c;
        return std::exp(-(x * x) / denom);
    };
    if (!ExpRecurrence::applies(c, denom, resolution, count)) {
        for (std::uint64_t i = 0; i < count; ++i) dst[i] = T(static_cast<float>(exact(i)));
        return out;
    }
    ExpRecurrence run(c, denom, resolution);
    for (std::uint64_t b = 0; b < count; b += ExpRecurrence::kBlock) {
        const double g = exact(b);
        dst[b] = T(static_cast<float>(g));
        run.anchor(b, g);
        const std::uint64_t stop = std::min(count, b + ExpRecurrence::kBlock);
        for (std::uint64_t i = b + 1; i < stop; ++i) {
            float v;
            if (!ExpRecurrence::roundsLikeExact(run.next(), v)) v = static_cast<float>(exact(i));
            dst[i] = T(v);
        }
    }
    return out;
}

// The shapes are reached through RealPrimitive from any file that builds a Gaussian.
template std::shared_ptr<std::vector<float>> Gaussian::shape<float>(double, std::uint64_t,
                                                                    double) const;
template std::shared_ptr<std::vector<std::complex<float>>> Gaussian::shape<std::complex<float>>(
    double, std::uint64_t, double) const;

}  // namespace pulsewave
