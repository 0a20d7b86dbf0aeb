#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KernelPaths.hpp"
#include "StridedRuns.hpp"
#include "kernels/GaussianLanes.hpp"
#include "kernels/GaussianRun.hpp"

using namespace pulsewave;

namespace {

struct Params {
    double c, denom, res;
    std::uint64_t count;
};

// The formula as the shapes define it, in double, rounded to float once.
float reference(const Params& r, std::uint64_t i) {
    const double x = static_cast<double>(i) * r.res - r.c;
    return static_cast<float>(std::exp(-(x * x) / r.denom));
}

std::string describe(const Params& r) {
    char text[160];
    std::snprintf(text, sizeof text, "c=%a denom=%a res=%a count=%llu", r.c, r.denom, r.res,
                  static_cast<unsigned long long>(r.count));
    return text;
}

// Runs `r` on `path` and compares it with the formula (see expectStridedRun).
void expectExact(GaussianPath path, const Params& r) {
    expectStridedRun(
        r.count,
        [&](float* out, std::size_t stride) {
            gaussianRunOn(path, r.c, r.denom, r.res, r.count, out, stride);
        },
        [&](std::uint64_t i) { return reference(r, i); }, describe(r));
}

// Gaussians as the shapes sample them: widths over eight decades, centres off the grid and on
// it, counts around every vector width and block size.
std::vector<Params> shapedRuns() {
    std::mt19937_64 rng(2027);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Params> runs;
    for (int k = 0; k < 400; ++k) {
        const double w = std::pow(10.0, -3.0 + 8.0 * unit(rng));
        const double sigma = w / std::sqrt(8 * std::log(2.0));
        const double res = w * std::pow(10.0, -2.5 + 2.5 * unit(rng));
        const double steps = std::floor(6 * w / res);
        const double offset = k % 4 == 0 ? 0.0 : (unit(rng) - 0.5) * res;
        const auto count = static_cast<std::uint64_t>(std::min(steps, 3000.0)) + 1;
        runs.push_back({3 * w + offset, (sigma + sigma) * sigma, res, count});
    }
    for (const std::uint64_t count :
         {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 60, 63, 64, 65, 71, 127, 128, 129, 200})
        runs.push_back(
            {0.37 * static_cast<double>(count), 0.2 * static_cast<double>(count) + 1, 1.0, count});
    return runs;
}

// Parameters at the ends of the ranges: results that underflow to subnormal floats and to zero,
// overflow (a negative denominator), arguments of zero, and NaN and infinite inputs.
std::vector<Params> edgeRuns() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {40.0, 18.0, 1.0, 80},    // exp from -89 to 0: subnormal floats in the tails
        {40.0, 14.0, 1.0, 80},    // down to -114: subnormal floats, then zeros
        {50.5, 1e-3, 1.0, 100},   // all zero but for the samples at the centre
        {3.0, 1e-300, 0.5, 40},   // x = 0 at the centre: exp(-0 / tiny) = 1
        {3.0, 5e-324, 0.5, 40},   // a subnormal denominator
        {20.0, 1e300, 1.0, 40},   // arguments of tiny magnitude: every sample 1 or just below
        {20.0, -4.5, 1.0, 41},    // exp up to e^89: large floats, then float overflow to inf
        {-9.4, -1.0, 1e-4, 400},  // a from 88.4 to 89.1, across the largest float
        {nan, 10.0, 1.0, 20},
        {1.0, nan, 1.0, 20},
        {1.0, 10.0, nan, 20},
        {inf, 10.0, 1.0, 20},
        {1.0, inf, 1.0, 20},
        {1.0, 10.0, inf, 20},
        {2.0, 0.0, 1.0, 20},      // -0 / 0 at the
                                  // centre, -inf
                                  // elsewhere
        {1e300, 1.0, 1e290, 20},  // x * x overflows
        {-5.0, 10.0, -0.25, 30},  // a negative step
    };
}

// Arguments whose exp lies within a few ulps of double of a float rounding midpoint, each at a
// sample of its own (x = 1 there, so a = -1 / denom): the lanes must hand them to std::exp.
std::vector<Params> midpointRuns() {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Params> runs;
    for (int k = 0; k < 3000; ++k) {
        const auto f = static_cast<float>(std::exp(-86.0 * unit(rng)));
        const double midpoint =
            (static_cast<double>(f) + std::nextafter(f, std::numeric_limits<float>::max())) / 2;
        const auto at = static_cast<std::uint64_t>(k % 20);
        runs.push_back({static_cast<double>(at) - 1.0, -1.0 / std::log(midpoint), 1.0, 20});
    }
    return runs;
}

// Runs whose span M = |c| + (count - 1) res reaches sqrt(512 denom) from below and above,
// where the wide path's lanes step by ratios, then stop doing so: arguments down to -512,
// centres inside and outside the run, counts just past one vector and over many blocks.
std::vector<Params> chainBoundRuns() {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Params> runs;
    for (int k = 0; k < 300; ++k) {
        const double denom = std::pow(10.0, -4.0 + 8.0 * unit(rng));
        const double span = std::sqrt((500.0 + 24.0 * unit(rng)) * denom);
        const std::uint64_t count =
            k % 3 == 0 ? 9 + k % 16 : 9 + static_cast<std::uint64_t>(2000 * unit(rng));
        const double res = span * unit(rng) / static_cast<double>(count - 1);
        const double c = span - static_cast<double>(count - 1) * res;
        runs.push_back({k % 2 == 0 ? c : -c, denom, res, count});
    }
    return runs;
}

class GaussianRunPath : public KernelPath {};

}  // namespace

TEST_P(GaussianRunPath, ShapedRunsEqualTheFormulaBitForBit) {
    for (const Params& r : shapedRuns()) expectExact(GetParam(), r);
}

TEST_P(GaussianRunPath, EdgeParametersEqualTheFormulaBitForBit) {
    for (const Params& r : edgeRuns()) expectExact(GetParam(), r);
}

TEST_P(GaussianRunPath, RunsAtTheLaneChainsBoundEqualTheFormulaBitForBit) {
    for (const Params& r : chainBoundRuns()) expectExact(GetParam(), r);
}

TEST_P(GaussianRunPath, ValuesAtFloatRoundingMidpointsEqualTheFormula) {
    for (const Params& r : midpointRuns()) expectExact(GetParam(), r);
}

INSTANTIATE_KERNEL_PATHS(GaussianRunPath);

#if PULSEWAVE_GAUSSIAN_LANES

namespace {

// The largest relative error of a lane exp over [lowest, highest], against the x87 expl:
// random arguments, and those at the ends of the reduced range (a = (k + 1/2) ln 2).
double largestLaneError(void (*lanes)(const double*, double*, std::size_t),
                        double lowest = kExpLanesLowest, double highest = kExpLanesHighest) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(lowest, highest);
    std::vector<double> a;
    for (int k = 0; k < 200000; ++k) a.push_back(unit(rng));
    for (int k = static_cast<int>(lowest / std::log(2.0)) - 1; k <= highest / std::log(2.0); ++k)
        for (const double nudge : {-1e-12, 0.0, 1e-12})
            a.push_back((k + 0.5 + nudge) * std::log(2.0));
    a.push_back(lowest);
    a.push_back(highest);
    a.push_back(0.0);
    std::vector<double> v(a.size());
    lanes(a.data(), v.data(), a.size());
    long double largest = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] < lowest || a[k] > highest) continue;
        const long double exact = std::exp(static_cast<long double>(a[k]));
        largest = std::max(largest, std::fabs(static_cast<long double>(v[k]) / exact - 1));
    }
    return static_cast<double>(largest);
}

}  // namespace

// The lanes take a value on the strength of this bound: it must hold, with room.
TEST(GaussianLanes, ExpStaysWithinItsErrorBound) {
    if (gaussianPathSupported(GaussianPath::Avx512)) {
        EXPECT_LT(largestLaneError(expLanesAvx512), kExpLanesError);
    }
    if (gaussianPathSupported(GaussianPath::Avx2)) {
        EXPECT_LT(largestLaneError(expLanesAvx2), kExpLanesError);
    }
}

// The eight-lane chains start from this exp at arguments and ratios of up to 512 either way.
TEST(GaussianLanes, WideExpKeepsItsBoundOverTheChainsArguments) {
    if (!gaussianPathSupported(GaussianPath::Avx512)) GTEST_SKIP() << "no AVX-512";
    EXPECT_LT(largestLaneError(expLanesAvx512, -512.0, 512.0), kExpLanesError);
}

#endif
