#include "kernels/GaussianLanes.hpp"

#if PULSEWAVE_GAUSSIAN_LANES

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "kernels/LaneStores.hpp"

namespace pulsewave {

namespace {

// Two evaluations of exp, each within kExpLanesError of exp(a), relatively, for a in
// [kExpLanesLowest, kExpLanesHighest]. Both reduce a by two fused steps (ln 2 = kLn2Hi +
// kLn2Lo, r off by under 2^-53.5: below 1e-16) and sum a Taylor polynomial by Estrin's
// scheme, each term through at most n roundings of 2^-53, its coefficient's included.
//
// AVX2: exp(a) = 2^k p(r), r = a - k ln 2, |r| < 0.3466, p of degree 11 (n = 12); 2^k p is
// exact, so p carries the value's mantissa. Within 1.6e-14:
//   truncation  e^(2|r|) |r|^12 / 12!   < 1.26e-14
//   evaluation  12 2^-53 e^(2|r|)       < 2.7e-15
// AVX-512: exp(a) = 2^k 2^(j/16) p(r), r = a - (16k + j) ln 2 / 16, |r| < 0.02167, p of
// degree 6 (n = 7), 2^(j/16) from a table of nearest doubles, the product rounded once.
// Within 1.5e-15:
//   truncation  e^(2|r|) |r|^7 / 7!     < 4.7e-16
//   evaluation  7 2^-53 e^(2|r|)        < 8.2e-16
//   table and product, 1.5 2^-53        < 1.7e-16
constexpr double kLog2e = 0x1.71547652b82fep0;
constexpr double kLn2Hi = 0x1.62e42fefa39efp-1;
constexpr double kLn2Lo = 0x1.abc9e3b39803fp-56;
// Adding it rounds to an integer, held in the low bits of the sum's mantissa.
constexpr double kShifter = 0x1.8p52;
constexpr double kSixteenthsOfLog2e = 0x1.71547652b82fep4;
constexpr double kTable[16] = {
    0x1.0000000000000p+0, 0x1.0b5586cf9890fp+0, 0x1.172b83c7d517bp+0, 0x1.2387a6e756238p+0,
    0x1.306fe0a31b715p+0, 0x1.3dea64c123422p+0, 0x1.4bfdad5362a27p+0, 0x1.5ab07dd485429p+0,
    0x1.6a09e667f3bcdp+0, 0x1.7a11473eb0187p+0, 0x1.8ace5422aa0dbp+0, 0x1.9c49182a3f090p+0,
    0x1.ae89f995ad3adp+0, 0x1.c199bdd85529cp+0, 0x1.d5818dcfba487p+0, 0x1.ea4afa2a490dap+0};
constexpr double kCoefficients[12] = {1.0,         1.0,          1.0 / 2,       1.0 / 6,
                                      1.0 / 24,    1.0 / 120,    1.0 / 720,     1.0 / 5040,
                                      1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800};

// Within [kExpLanesLowest, kExpLanesHighest], exp(a) lies among normal floats, away from
// their ends. There a lane is taken when its mantissa is farther than kMarginUlps ulps of
// double from a float rounding midpoint (a double whose low 29 mantissa bits are 2^28). std::exp
// (within 1 ulp) and the lane (within kExpLanesError) are under 2^9 ulps apart, twice that across a
// power of two: both round to the lane's float.
constexpr long long kMarginUlps = 1LL << 12;
// Below, exp(a) < exp(-104) < 2^-150 / 1.02: std::exp's float is +0.
constexpr double kZeroBelow = -104.0;
constexpr long long kSignBit = static_cast<long long>(0x8000000000000000ULL);

// Arguments are computed a block ahead of their exps: one chain per sample through the
// division and the polynomial would leave too few samples in flight.
constexpr std::uint64_t kBlock = 64;
constexpr unsigned kWide = 8;
constexpr unsigned kNarrow = 4;
// The maskz_ forms with every lane set: the plain ones trip GCC 12's maybe-uninitialized.
constexpr __mmask8 kAll = 0xff;

// std::exp's floats for the lanes in `unproven`, from the arguments a[j] of samples i + j.
// Rarely reached: kept out of line, so that the vector loop around it stays small.
[[gnu::noinline, gnu::cold]] void putExact(const double* a, std::uint64_t i, unsigned unproven,
                                           float* out, std::size_t stride) {
    for (; unproven != 0; unproven &= unproven - 1) {
        const auto j = static_cast<unsigned>(__builtin_ctz(unproven));
        out[(i + j) * stride] = static_cast<float>(std::exp(a[j]));
    }
}

// ---- AVX-512: eight lanes ----

struct Wide {
    __m512d res;
    __m512d c;
    __m512d denom;
};

[[gnu::target("avx512f,fma")]] __m512d argumentWide(const Wide& f, __m512d index) {
    // -(x * x) / denom with x = i * res - c: the formula's operations, none fused.
    const __m512d x = _mm512_sub_pd(_mm512_mul_pd(index, f.res), f.c);
    const __m512i square = _mm512_castpd_si512(_mm512_mul_pd(x, x));
    const __m512d negated =
        _mm512_castsi512_pd(_mm512_xor_si512(square, _mm512_set1_epi64(kSignBit)));
    return _mm512_div_pd(negated, f.denom);
}

[[gnu::target("avx512f,fma")]] __m512d coefficientWide(int j) {
    return _mm512_set1_pd(kCoefficients[j]);
}

// Estrin's scheme: three multiply-adds deep.
[[gnu::target("avx512f,fma")]] __m512d polynomialWide(__m512d r) {
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d r4 = _mm512_mul_pd(r2, r2);
    const __m512d p01 = _mm512_fmadd_pd(coefficientWide(1), r, coefficientWide(0));
    const __m512d p23 = _mm512_fmadd_pd(coefficientWide(3), r, coefficientWide(2));
    const __m512d p45 = _mm512_fmadd_pd(coefficientWide(5), r, coefficientWide(4));
    const __m512d p03 = _mm512_fmadd_pd(p23, r2, p01);
    const __m512d p46 = _mm512_fmadd_pd(coefficientWide(6), r2, p45);
    return _mm512_fmadd_pd(p46, r4, p03);
}

[[gnu::target("avx512f,fma")]] __m512d expWide(__m512d a) {
    const __m512d shifter = _mm512_set1_pd(kShifter);
    // t's low bits hold m = 16k + j, the integer nearest 16 a / ln 2.
    const __m512d t = _mm512_fmadd_pd(a, _mm512_set1_pd(kSixteenthsOfLog2e), shifter);
    const __m512d m = _mm512_sub_pd(t, shifter);
    __m512d r = _mm512_fnmadd_pd(m, _mm512_set1_pd(kLn2Hi / 16), a);
    r = _mm512_fnmadd_pd(m, _mm512_set1_pd(kLn2Lo / 16), r);
    const __m512i bits = _mm512_castpd_si512(t);
    // 2^(j/16) by the low four bits of m; its exponent field plus k gives 2^k 2^(j/16).
    const __m512i entry = _mm512_castpd_si512(
        _mm512_permutex2var_pd(_mm512_loadu_pd(kTable), bits, _mm512_loadu_pd(kTable + 8)));
    const __m512i k = _mm512_maskz_slli_epi64(kAll, _mm512_maskz_srli_epi64(kAll, bits, 4), 52);
    const __m512d scale = _mm512_castsi512_pd(_mm512_add_epi64(entry, k));
    return _mm512_mul_pd(polynomialWide(r), scale);
}

// Samples b .. b + n - 1 (n <= kBlock), `index` holding b .. b + 7 as doubles.
[[gnu::target("avx512f,fma")]] void blockWide(const Wide& wide, __m512d index, std::uint64_t b,
                                              std::uint64_t n, float* out, std::size_t stride) {
    alignas(64) double a[kBlock];
    for (std::uint64_t j = 0; j < n; j += kWide) {
        _mm512_store_pd(a + j, argumentWide(wide, index));
        index = _mm512_add_pd(index, _mm512_set1_pd(kWide));
    }
    for (std::uint64_t j = 0; j < n; j += kWide) {
        const __m512d arg = _mm512_load_pd(a + j);
        const __m512d v = expWide(arg);
        const __mmask8 zero = _mm512_cmp_pd_mask(arg, _mm512_set1_pd(kZeroBelow), _CMP_LT_OQ);
        const unsigned present = presentLanes(j, n, kWide);
        const __m256 floats = _mm512_maskz_cvtpd_ps(static_cast<__mmask8>(~zero), v);
        storeWide(floats, present, b + j, out, stride);
        const unsigned unproven =
            present & ~static_cast<unsigned>(provenLanesWide(arg, v, kMarginUlps) | zero);
        if (unproven != 0) putExact(a + j, b + j, unproven, out, stride);
    }
}

// ---- AVX-512: chains of eight lanes, started by the lanes' exp ----
//
// Where a run's arguments stay small, each block of 64 samples takes the exp of its first
// eight (g, lane j at sample b + j) and of each lane's ratio to the sample eight on,
// r = exp(-(2 x R + R^2) / denom) with R = 8 res; the next seven vectors follow by g *= r,
// r *= q, q = exp(-2 R^2 / denom): three exps per block, not eight. A lane's float is taken
// where it lies farther than ExpRecurrence's margin (2^-35 relatively) from a rounding
// midpoint, and is std::exp's otherwise, so every float is the formula's.
//
// With M = |c| + (count - 1) res and M^2 <= kChainsSpan denom, every argument, lane ratio's
// argument and q's lies within [-512, 512], where the lanes' exp keeps its bound, and a lane
// differs from exp of the formula's argument by under 2^-38 relatively (A = M^2 / denom):
//   a start's argument: x fused, three roundings      3 A 2^-53                   < 2^-42
//   the formula's x against the chain's, and the      (6 A + 2 A) 2^-53           < 2^-41
//     formula's own two roundings
//   seven ratios, each argument within 4 A 2^-53      7 4 A 2^-53                 < 2^-39.1
//   q in up to k(k-1)/2 powers, k <= N / 8 steps      3 A 2^-53                   < 2^-42
//     (res <= M / N for N = count - 1)
//   the exps themselves and 14 products                                           < 2^-44
constexpr double kChainsSpan = 512.0;
// A positive lane below this is std::exp's +0 (under 2^-150, rounding to zero); between it
// and the smallest normal float std::exp gives the subnormal.
constexpr double kChainZeroBelow = 0x1p-151;

struct WideChains {
    __m512d res;
    __m512d c;
    __m512d inverse;  // -1 / denom
    __m512d twoR;
    __m512d squareR;
    __m512d q;
};

bool wideChainsApply(const GaussianFormula& f, std::uint64_t count) {
    if (count <= kWide || !(f.res > 0.0) || !(f.denom > 0.0) || !std::isfinite(f.denom))
        return false;
    const double span = std::fabs(f.c) + static_cast<double>(count - 1) * f.res;
    // A little under the bound, for the roundings of this test itself.
    return span * span <= (kChainsSpan - 1.0) * f.denom;
}

[[gnu::target("avx512f,fma")]] void putChainWide(const GaussianFormula& f, __m512d g,
                                                 unsigned present, std::uint64_t i, float* out,
                                                 std::size_t stride) {
    const __mmask8 zero = _mm512_cmp_pd_mask(g, _mm512_set1_pd(kChainZeroBelow), _CMP_LT_OQ);
    storeWide(_mm512_maskz_cvtpd_ps(static_cast<__mmask8>(~zero), g), present, i, out, stride);
    const unsigned unproven = present & ~static_cast<unsigned>(chainProvenWide(g) | zero);
    if (unproven != 0) putFormula(f, i, unproven, out, stride);
}

// Samples b .. b + n - 1 (n <= kBlock), `index` holding b .. b + 7 as doubles.
[[gnu::target("avx512f,fma")]] void blockChainsWide(const GaussianFormula& f, const WideChains& w,
                                                    __m512d index, std::uint64_t b, std::uint64_t n,
                                                    float* out, std::size_t stride) {
    const __m512d x = _mm512_fmsub_pd(index, w.res, w.c);
    __m512d g = expWide(_mm512_mul_pd(_mm512_mul_pd(x, x), w.inverse));
    __m512d r = expWide(_mm512_mul_pd(_mm512_fmadd_pd(x, w.twoR, w.squareR), w.inverse));
    for (std::uint64_t j = 0;;) {
        putChainWide(f, g, presentLanes(j, n, kWide), b + j, out, stride);
        j += kWide;
        if (j >= n) return;
        g = _mm512_mul_pd(g, r);
        r = _mm512_mul_pd(r, w.q);
    }
}

[[gnu::target("avx512f,fma")]] void chainsWide(const GaussianFormula& f, std::uint64_t count,
                                               float* out, std::size_t stride) {
    const double step = kWide * f.res;
    const double inverse = -1.0 / f.denom;
    const WideChains w{
        _mm512_set1_pd(f.res),       _mm512_set1_pd(f.c),
        _mm512_set1_pd(inverse),     _mm512_set1_pd(2.0 * step),
        _mm512_set1_pd(step * step), expWide(_mm512_set1_pd(2.0 * step * step * inverse))};
    __m512d index = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::uint64_t b = 0; b < count; b += kBlock) {
        blockChainsWide(f, w, index, b, std::min(kBlock, count - b), out, stride);
        index = _mm512_add_pd(index, _mm512_set1_pd(kBlock));
    }
}

// ---- AVX2: four lanes ----

struct Narrow {
    __m256d res;
    __m256d c;
    __m256d denom;
};

struct NarrowExp {
    __m256d p;
    __m256d scale;
};

[[gnu::target("avx2,fma")]] __m256d argumentNarrow(const Narrow& f, __m256d index) {
    const __m256d x = _mm256_sub_pd(_mm256_mul_pd(index, f.res), f.c);
    const __m256d negated = _mm256_xor_pd(_mm256_mul_pd(x, x), _mm256_set1_pd(-0.0));
    return _mm256_div_pd(negated, f.denom);
}

[[gnu::target("avx2,fma")]] __m256d coefficientNarrow(int j) {
    return _mm256_set1_pd(kCoefficients[j]);
}

[[gnu::target("avx2,fma")]] __m256d polynomialNarrow(__m256d r) {
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d r8 = _mm256_mul_pd(r4, r4);
    const __m256d p01 = _mm256_fmadd_pd(coefficientNarrow(1), r, coefficientNarrow(0));
    const __m256d p23 = _mm256_fmadd_pd(coefficientNarrow(3), r, coefficientNarrow(2));
    const __m256d p45 = _mm256_fmadd_pd(coefficientNarrow(5), r, coefficientNarrow(4));
    const __m256d p67 = _mm256_fmadd_pd(coefficientNarrow(7), r, coefficientNarrow(6));
    const __m256d p89 = _mm256_fmadd_pd(coefficientNarrow(9), r, coefficientNarrow(8));
    const __m256d p1011 = _mm256_fmadd_pd(coefficientNarrow(11), r, coefficientNarrow(10));
    const __m256d p03 = _mm256_fmadd_pd(p23, r2, p01);
    const __m256d p47 = _mm256_fmadd_pd(p67, r2, p45);
    const __m256d p811 = _mm256_fmadd_pd(p1011, r2, p89);
    return _mm256_fmadd_pd(p811, r8, _mm256_fmadd_pd(p47, r4, p03));
}

[[gnu::target("avx2,fma")]] NarrowExp expNarrow(__m256d a) {
    const __m256d shifter = _mm256_set1_pd(kShifter);
    const __m256d t = _mm256_fmadd_pd(a, _mm256_set1_pd(kLog2e), shifter);
    const __m256d k = _mm256_sub_pd(t, shifter);
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(kLn2Hi), a);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(kLn2Lo), r);
    const __m256i biased = _mm256_add_epi64(_mm256_castpd_si256(t), _mm256_set1_epi64x(1023));
    return {polynomialNarrow(r), _mm256_castsi256_pd(_mm256_slli_epi64(biased, 52))};
}

// 2^k p(r); the product is exact inside the lanes' range.
[[gnu::target("avx2,fma")]] __m256d expValueNarrow(__m256d a) {
    const NarrowExp e = expNarrow(a);
    return _mm256_mul_pd(e.p, e.scale);
}

[[gnu::target("avx2,fma")]] void blockNarrow(const Narrow& narrow, __m256d index, std::uint64_t b,
                                             std::uint64_t n, float* out, std::size_t stride) {
    alignas(32) double a[kBlock];
    for (std::uint64_t j = 0; j < n; j += kNarrow) {
        _mm256_store_pd(a + j, argumentNarrow(narrow, index));
        index = _mm256_add_pd(index, _mm256_set1_pd(kNarrow));
    }
    for (std::uint64_t j = 0; j < n; j += kNarrow) {
        const __m256d arg = _mm256_load_pd(a + j);
        const NarrowExp e = expNarrow(arg);
        const __m256d zero = _mm256_cmp_pd(arg, _mm256_set1_pd(kZeroBelow), _CMP_LT_OQ);
        const unsigned present = presentLanes(j, n, kNarrow);
        storeNarrow(_mm256_cvtpd_ps(_mm256_andnot_pd(zero, _mm256_mul_pd(e.p, e.scale))), present,
                    b + j, out, stride);
        const unsigned zeros = static_cast<unsigned>(_mm256_movemask_pd(zero));
        const unsigned unproven = present & ~(provenLanesNarrow(arg, e.p, kMarginUlps) | zeros);
        if (unproven != 0) putExact(a + j, b + j, unproven, out, stride);
    }
}

}  // namespace

[[gnu::target("avx512f,fma")]] void gaussianLanesAvx512(const GaussianFormula& f,
                                                        std::uint64_t count, float* out,
                                                        std::size_t stride) {
    if (wideChainsApply(f, count)) return chainsWide(f, count, out, stride);
    const Wide wide{_mm512_set1_pd(f.res), _mm512_set1_pd(f.c), _mm512_set1_pd(f.denom)};
    // Sample numbers as doubles, exact (below 2^53) as the formula's conversion is.
    __m512d index = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    for (std::uint64_t b = 0; b < count; b += kBlock) {
        blockWide(wide, index, b, std::min(kBlock, count - b), out, stride);
        index = _mm512_add_pd(index, _mm512_set1_pd(kBlock));
    }
}

[[gnu::target("avx2,fma")]] void gaussianLanesAvx2(const GaussianFormula& f, std::uint64_t count,
                                                   float* out, std::size_t stride) {
    const Narrow narrow{_mm256_set1_pd(f.res), _mm256_set1_pd(f.c), _mm256_set1_pd(f.denom)};
    __m256d index = _mm256_setr_pd(0, 1, 2, 3);
    for (std::uint64_t b = 0; b < count; b += kBlock) {
        blockNarrow(narrow, index, b, std::min(kBlock, count - b), out, stride);
        index = _mm256_add_pd(index, _mm256_set1_pd(kBlock));
    }
}

[[gnu::target("avx512f,fma")]] void expLanesAvx512(const double* a, double* v, std::size_t n) {
    std::size_t i = 0;
    for (; i + kWide <= n; i += kWide) _mm512_storeu_pd(v + i, expWide(_mm512_loadu_pd(a + i)));
    for (; i < n; i += kWide) {
        alignas(64) double lanes[kWide] = {};
        std::copy(a + i, a + std::min(n, i + kWide), lanes);
        _mm512_store_pd(lanes, expWide(_mm512_load_pd(lanes)));
        std::copy(lanes, lanes + std::min<std::size_t>(kWide, n - i), v + i);
    }
}

[[gnu::target("avx2,fma")]] void expLanesAvx2(const double* a, double* v, std::size_t n) {
    std::size_t i = 0;
    for (; i + kNarrow <= n; i += kNarrow)
        _mm256_storeu_pd(v + i, expValueNarrow(_mm256_loadu_pd(a + i)));
    for (; i < n; i += kNarrow) {
        alignas(32) double lanes[kNarrow] = {};
        std::copy(a + i, a + std::min(n, i + kNarrow), lanes);
        _mm256_store_pd(lanes, expValueNarrow(_mm256_load_pd(lanes)));
        std::copy(lanes, lanes + std::min<std::size_t>(kNarrow, n - i), v + i);
    }
}

}  // namespace pulsewave

#endif
