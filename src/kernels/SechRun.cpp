#include "kernels/SechRun.hpp"

#include <algorithm>
#include <cmath>

#include "kernels/GaussianLanes.hpp"
#include "kernels/LaneStores.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

namespace {

double exactAt(double offset, double sixW, double tauW, double res, std::uint64_t i) {
    const double tau = static_cast<double>(i) * res - offset;
    return sechValue(tau - sixW, tauW);
}

void runScalar(double offset, double sixW, double tauW, double res, std::uint64_t count, float* out,
               std::size_t stride) {
    for (std::uint64_t i = 0; i < count; ++i)
        out[i * stride] = static_cast<float>(exactAt(offset, sixW, tauW, res, i));
}

#if PULSEWAVE_GAUSSIAN_LANES

// 2 e / (1 + e^2) is within 3 roundings of its value at the lane's e, which is within
// kExpLanesError of exp(a); std::exp's e is within an ulp, and the value moves relatively by
// no more than e does. The two doubles are under 2^9 ulps apart, twice that across a power of
// two: a lane farther than this from a float rounding midpoint rounds as the formula does.
constexpr long long kMarginUlps = 1LL << 12;
constexpr std::uint64_t kBlock = 64;
constexpr unsigned kWide = 8;

[[gnu::target("avx512f")]] void runWide(double offset, double sixW, double tauW, double res,
                                        std::uint64_t count, float* out, std::size_t stride) {
    const __m512d vres = _mm512_set1_pd(res);
    const __m512d voffset = _mm512_set1_pd(offset);
    const __m512d vsixW = _mm512_set1_pd(sixW);
    const __m512d vtauW = _mm512_set1_pd(tauW);
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
    alignas(64) double a[kBlock];
    alignas(64) double e[kBlock];
    __m512d index = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::uint64_t b = 0; b < count; b += kBlock) {
        const std::uint64_t n = std::min(kBlock, count - b);
        // -|x / tauW|, x = (i * res - offset) - sixW: the formula's operations, none fused.
        for (std::uint64_t j = 0; j < n; j += kWide) {
            const __m512d tau = _mm512_sub_pd(_mm512_mul_pd(index, vres), voffset);
            const __m512d u = _mm512_div_pd(_mm512_sub_pd(tau, vsixW), vtauW);
            _mm512_store_pd(a + j,
                            _mm512_castsi512_pd(_mm512_or_si512(_mm512_castpd_si512(u), sign)));
            index = _mm512_add_pd(index, _mm512_set1_pd(kWide));
        }
        expLanesAvx512(a, e, n);
        for (std::uint64_t j = 0; j < n; j += kWide) {
            const __m512d arg = _mm512_load_pd(a + j);
            const __m512d x = _mm512_load_pd(e + j);
            const __m512d v =
                _mm512_div_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), x),
                              _mm512_add_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(x, x)));
            const unsigned present = presentLanes(b + j, count, kWide);
            storeWide(_mm512_cvtpd_ps(v), present, b + j, out, stride);
            const __mmask8 inRange =
                _mm512_cmp_pd_mask(arg, _mm512_set1_pd(kExpLanesLowest), _CMP_GE_OQ) &
                _mm512_cmp_pd_mask(arg, _mm512_set1_pd(kExpLanesHighest), _CMP_LE_OQ);
            const __m512i low =
                _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(kBelowFloatUlp));
            const __m512i fromMidpoint =
                _mm512_abs_epi64(_mm512_sub_epi64(low, _mm512_set1_epi64(kFloatMidpoint)));
            const unsigned proven =
                inRange & _mm512_cmpgt_epi64_mask(fromMidpoint, _mm512_set1_epi64(kMarginUlps));
            for (unsigned unproven = present & ~proven; unproven != 0; unproven &= unproven - 1) {
                const std::uint64_t i = b + j + static_cast<unsigned>(__builtin_ctz(unproven));
                out[i * stride] = static_cast<float>(exactAt(offset, sixW, tauW, res, i));
            }
        }
    }
}

#endif

}  // namespace

bool sechLanesSupported() {
#if PULSEWAVE_GAUSSIAN_LANES
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

void sechRunOn(bool wide, double offset, double sixW, double tauW, double res, std::uint64_t count,
               float* out, std::size_t stride) {
#if PULSEWAVE_GAUSSIAN_LANES
    // Lane numbers are exact doubles below 2^53, as the formula's conversion is.
    if (wide && count < (std::uint64_t{1} << 53))
        return runWide(offset, sixW, tauW, res, count, out, stride);
#endif
    (void)wide;
    runScalar(offset, sixW, tauW, res, count, out, stride);
}

void sechRun(double offset, double sixW, double tauW, double res, std::uint64_t count, float* out,
             std::size_t stride) {
    static const bool wide = sechLanesSupported();
    sechRunOn(wide, offset, sixW, tauW, res, count, out, stride);
}

}  // namespace pulsewave
