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
#include "kernels/SuperGaussianRun.hpp"

using namespace pulsewave;

namespace {

struct Params {
    double offset, halfExtent, w, order, res;
    std::uint64_t count;
};

// exp(-ln 2 |2x / w|^(2 order)) as the primitive defines it, in double.
double formula(const Params& r, std::uint64_t i) {
    const double x = (static_cast<double>(i) * r.res - r.offset) - r.halfExtent;
    return std::exp(-std::log(2.0) * std::pow(std::fabs(2 * x / r.w), 2 * r.order));
}

float reference(const Params& r, std::uint64_t i) { return static_cast<float>(formula(r, i)); }

std::string describe(const Params& r) {
    char text[200];
    std::snprintf(text, sizeof text, "offset=%a half=%a w=%a order=%a res=%a count=%llu", r.offset,
                  r.halfExtent, r.w, r.order, r.res, static_cast<unsigned long long>(r.count));
    return text;
}

// Runs `r` on `path` and compares it with the formula (see expectStridedRun).
void expectExact(GaussianPath path, const Params& r) {
    expectStridedRun(
        r.count,
        [&](float* out, std::size_t stride) {
            superGaussianRunOn(path, r.offset, r.halfExtent, r.w, r.order, r.res, r.count, out,
                               stride);
        },
        [&](std::uint64_t i) { return reference(r, i); }, describe(r));
}

// The primitive's half extent: where the curve has fallen to 2^-36.
double halfExtentOf(double w, double order) { return w / 2 * std::pow(36.0, 1 / (2 * order)); }

std::vector<Params> runs() {
    std::mt19937_64 rng(2027);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Params> all;
    // Every power the lanes take (2 * order from 1 to 16), powers they leave to the formula
    // (17, fractional), widths over six decades, offsets on and off the grid.
    const double orders[] = {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.5, 8.0, 8.5, 0.75, 2.25, 12.0};
    for (int k = 0; k < 240; ++k) {
        const double order = orders[k % 12];
        const double w = std::pow(10.0, -2.0 + 6.0 * unit(rng));
        const double res = w * std::pow(10.0, -2.5 + 2.0 * unit(rng));
        const double half = halfExtentOf(w, order);
        const double offset = k % 4 == 0 ? 0.0 : (unit(rng) - 0.5) * res;
        const double steps = std::floor(2 * half / res);
        all.push_back(
            {offset, half, w, order, res, static_cast<std::uint64_t>(std::min(steps, 3000.0)) + 2});
    }
    // Counts around the vector width and the block; samples far past the cut (arguments
    // beyond the lanes' range: the formula's tiny values and zeros); zero and NaN widths.
    for (const std::uint64_t count : {0, 1, 3, 4, 5, 7, 8, 9, 61, 63, 64, 65, 129})
        all.push_back({0.3, 2.0, 1.0, 3.0, 0.25, count});
    all.push_back({-50.0, 2.0, 1.0, 2.0, 0.5, 400});
    all.push_back({0.0, 1.0, 0.0, 3.0, 0.5, 20});
    all.push_back({0.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 3.0, 0.5, 20});
    return all;
}

class SuperGaussianRunPath : public KernelPath {};

TEST_P(SuperGaussianRunPath, GivesTheFormulasFloats) {
    for (const Params& r : runs()) expectExact(GetParam(), r);
}

// One sample, placed where the curve is a midpoint between two floats, as nearly as the
// offset's rounding allows; orders 1 to 6, half extents not a multiple of the grid's ulp.
Params midpointRun(std::mt19937_64& rng, int k) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto f = static_cast<float>(std::exp(-24.0 * unit(rng)));
    const double midpoint = (double{f} + double{std::nextafter(f, 2.0f)}) / 2;
    const double order = 1.0 + (k % 6);
    const double w = 1.0 + unit(rng);
    const double a = std::pow(-std::log(midpoint) / std::log(2.0), 1 / (2 * order));
    const double half = 1.0 + unit(rng);
    return {a * w / 2 - half, half, w, order, 1.0, 1};
}

// The lanes must leave the samples near a midpoint to the formula.
TEST_P(SuperGaussianRunPath, ValuesNearRoundingMidpointsAreTheFormulas) {
    std::mt19937_64 rng(7);
    int near = 0;
    for (int k = 0; k < 4000; ++k) {
        const Params r = midpointRun(rng, k);
        near += expectNearMidpoint(
            formula(r, 0),
            [&](float* out) {
                superGaussianRunOn(GetParam(), r.offset, r.halfExtent, r.w, r.order, r.res, 1, out,
                                   1);
            },
            describe(r));
    }
    EXPECT_GT(near, 1000);
}

// The same samples far along a coarse grid (see farAlongTheGrid): i * res - offset and the
// centre's subtraction round, and the lanes must round them as the formula does.
TEST_P(SuperGaussianRunPath, ArgumentsFarAlongTheGridRoundAsTheFormulas) {
    std::mt19937_64 rng(7);
    int near = 0;
    for (int k = 0; k < 4000; ++k) {
        const Params r = farAlongTheGrid(midpointRun(rng, k), rng);
        near += nearFloatMidpoint(formula(r, r.count - 1), 1LL << 25);
        expectExact(GetParam(), r);
    }
    EXPECT_GT(near, 1000);
}

INSTANTIATE_KERNEL_PATHS(SuperGaussianRunPath);

}  // namespace
