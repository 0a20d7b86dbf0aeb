#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KernelPaths.hpp"
#include "StridedRuns.hpp"
#include "kernels/SechRun.hpp"

using namespace pulsewave;

namespace {

struct Params {
    double offset, w, res;
    std::uint64_t count;
};

double tauWOf(double w) { return w / (2 * std::acosh(2.0)); }

// sech(u) as the primitive defines it, in double.
double formula(const Params& r, std::uint64_t i) {
    const double x = (static_cast<double>(i) * r.res - r.offset) - 6 * r.w;
    const double e = std::exp(-std::fabs(x / tauWOf(r.w)));
    return 2 * e / (1 + e * e);
}

float reference(const Params& r, std::uint64_t i) { return static_cast<float>(formula(r, i)); }

std::string describe(const Params& r) {
    char text[160];
    std::snprintf(text, sizeof text, "offset=%a w=%a res=%a count=%llu", r.offset, r.w, r.res,
                  static_cast<unsigned long long>(r.count));
    return text;
}

// Runs `r` on `path` and compares it with the formula (see expectStridedRun).
void expectExact(GaussianPath path, const Params& r) {
    expectStridedRun(
        r.count,
        [&](float* out, std::size_t stride) {
            sechRunOn(path, r.offset, 6 * r.w, tauWOf(r.w), r.res, r.count, out, stride);
        },
        [&](std::uint64_t i) { return reference(r, i); }, describe(r));
}

std::vector<Params> runs() {
    std::mt19937_64 rng(2027);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Params> all;
    // Pulses as they are sampled: widths over eight decades, offsets on and off the grid.
    for (int k = 0; k < 300; ++k) {
        const double w = std::pow(10.0, -3.0 + 8.0 * unit(rng));
        const double res = w * std::pow(10.0, -2.5 + 2.5 * unit(rng));
        const double offset = k % 4 == 0 ? 0.0 : (unit(rng) - 0.5) * res;
        const double steps = std::floor(12 * w / res);
        all.push_back({offset, w, res, static_cast<std::uint64_t>(std::min(steps, 3000.0)) + 2});
    }
    // Counts around the vector width and the block; samples far past the cut, where the
    // value is tiny and then zero; a width of zero (every u infinite or NaN) and NaN.
    for (const std::uint64_t count : {0, 1, 3, 4, 5, 7, 8, 9, 61, 63, 64, 65, 129})
        all.push_back({0.3, 1.0, 0.25, count});
    all.push_back({-500.0, 1.0, 1.0, 1200});
    all.push_back({0.0, 0.0, 1.0, 20});
    all.push_back({std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0, 20});
    all.push_back({0.0, std::numeric_limits<double>::infinity(), 1.0, 20});
    return all;
}

class SechRunPath : public KernelPath {};

TEST_P(SechRunPath, GivesTheFormulasFloats) {
    for (const Params& r : runs()) expectExact(GetParam(), r);
}

// One sample, placed where sech is a midpoint between two floats, as nearly as the offset's
// rounding allows.
Params midpointRun(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto f = static_cast<float>(0.01 + 0.98 * unit(rng));
    const double midpoint = (double{f} + double{std::nextafter(f, 2.0f)}) / 2;
    const double w = 1.0 + unit(rng);
    return {std::acosh(1 / midpoint) * tauWOf(w) - 6 * w, w, 1.0, 1};
}

// Values a few double ulps from a float rounding midpoint, where the lanes' exp alone could
// round the other way: the lanes must leave them to the formula.
TEST_P(SechRunPath, ValuesNearRoundingMidpointsAreTheFormulas) {
    std::mt19937_64 rng(7);
    int near = 0;
    for (int k = 0; k < 3000; ++k) {
        const Params r = midpointRun(rng);
        near += expectNearMidpoint(
            formula(r, 0),
            [&](float* out) {
                sechRunOn(GetParam(), r.offset, 6 * r.w, tauWOf(r.w), r.res, 1, out, 1);
            },
            describe(r));
    }
    EXPECT_GT(near, 1000);
}

// The same samples far along a coarse grid (see farAlongTheGrid): i * res - offset and the
// centre's subtraction round, and the lanes must round them as the formula does.
TEST_P(SechRunPath, ArgumentsFarAlongTheGridRoundAsTheFormulas) {
    std::mt19937_64 rng(7);
    int near = 0;
    for (int k = 0; k < 3000; ++k) {
        const Params r = farAlongTheGrid(midpointRun(rng), rng);
        near += nearFloatMidpoint(formula(r, r.count - 1), 1LL << 25);
        expectExact(GetParam(), r);
    }
    EXPECT_GT(near, 1000);
}

INSTANTIATE_KERNEL_PATHS(SechRunPath);

}  // namespace
