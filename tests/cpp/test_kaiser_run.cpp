#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KernelPaths.hpp"
#include "StridedRuns.hpp"
#include "kernels/BesselI0.hpp"
#include "kernels/KaiserRun.hpp"

using namespace pulsewave;

namespace {

struct Params {
    double offset, tlen, beta, res;
    std::uint64_t count;
};

// I0(beta sqrt(1 - y^2)) / I0(beta), y = 2 tau / tlen - 1, as the window defines it in double;
// besselI0 is Cephes' expansion, which numpy.i0 also uses (checked against it in Python).
double formula(const Params& r, std::uint64_t i) {
    const double tau = static_cast<double>(i) * r.res - r.offset;
    if (!(tau >= 0 && tau <= r.tlen)) return 0.0;
    const double y = 2 * tau / r.tlen - 1;
    return besselI0(r.beta * std::sqrt(std::fmax(0.0, 1 - y * y))) / besselI0(r.beta);
}

std::string describe(const Params& r) {
    char text[160];
    std::snprintf(text, sizeof text, "offset=%a tlen=%a beta=%a res=%a count=%llu", r.offset,
                  r.tlen, r.beta, r.res, static_cast<unsigned long long>(r.count));
    return text;
}

// Runs `r` on `path` and compares it with the formula (see expectStridedRun).
void expectExact(GaussianPath path, const Params& r) {
    const KaiserKernel kernel(r.tlen, r.beta);
    expectStridedRun(
        r.count,
        [&](float* out, std::size_t stride) {
            kaiserRunOn(path, kernel, r.offset, r.res, r.count, out, stride);
        },
        [&](std::uint64_t i) { return static_cast<float>(formula(r, i)); }, describe(r));
}

std::vector<Params> runs() {
    std::mt19937_64 rng(2027);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Params> all;
    // beta on both sides of besselI0's branch at 8, up to where exp leaves the lanes' range
    // (86), negative beta; spans over six decades; offsets on and off the grid.
    const double betas[] = {0.0, 0.5, 3.0, 8.0, 8.6, 14.0, 40.0, 85.0, 90.0, -6.0};
    for (int k = 0; k < 200; ++k) {
        const double tlen = std::pow(10.0, -2.0 + 6.0 * unit(rng));
        const double res = tlen * std::pow(10.0, -3.3 + 2.5 * unit(rng));
        const double offset = k % 4 == 0 ? 0.0 : (unit(rng) - 0.5) * res;
        const double steps = std::floor(tlen / res);
        all.push_back({offset, tlen, betas[k % 10], res,
                       static_cast<std::uint64_t>(std::min(steps, 3000.0)) + 2});
    }
    // Counts around the vector width and the block; samples before and past the span; NaN.
    for (const std::uint64_t count : {0, 1, 3, 4, 5, 7, 8, 9, 61, 63, 64, 65, 129})
        all.push_back({0.3, 20.0, 8.6, 0.25, count});
    all.push_back({-5.0, 10.0, 8.6, 0.5, 40});
    all.push_back({std::numeric_limits<double>::quiet_NaN(), 10.0, 8.6, 0.5, 20});
    all.push_back({0.0, 10.0, std::numeric_limits<double>::quiet_NaN(), 0.5, 20});
    return all;
}

class KaiserRunPath : public KernelPath {};

TEST_P(KaiserRunPath, GivesTheFormulasFloats) {
    for (const Params& r : runs()) expectExact(GetParam(), r);
}

// One sample, placed by bisection on the formula where the window is a midpoint between two
// floats.
Params midpointRun(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double beta = 2.0 + 10.0 * unit(rng);
    const double lowest = 1 / besselI0(beta);
    const auto f = static_cast<float>(lowest + (1 - lowest) * unit(rng));
    const double midpoint = (double{f} + double{std::nextafter(f, 2.0f)}) / 2;
    // The window rises from its start to its centre: tau = -offset in [0, tlen / 2].
    Params r{0.0, 10.0, beta, 1.0, 1};
    double lo = -5.0, hi = 0.0;  // offsets: the value falls from lo to hi
    for (int step = 0; step < 80; ++step) {
        r.offset = (lo + hi) / 2;
        (formula(r, 0) > midpoint ? lo : hi) = r.offset;
    }
    return r;
}

// The lanes must leave the samples near a midpoint to the formula.
TEST_P(KaiserRunPath, ValuesNearRoundingMidpointsAreTheFormulas) {
    std::mt19937_64 rng(7);
    int near = 0;
    for (int k = 0; k < 2000; ++k) {
        const Params r = midpointRun(rng);
        const KaiserKernel kernel(r.tlen, r.beta);
        near += expectNearMidpoint(
            formula(r, 0),
            [&](float* out) { kaiserRunOn(GetParam(), kernel, r.offset, r.res, 1, out, 1); },
            describe(r));
    }
    EXPECT_GT(near, 500);
}

// The same samples far along a coarse grid (see farAlongTheGrid): i * res - offset rounds, and
// the lanes must round it as the formula does.
TEST_P(KaiserRunPath, ArgumentsFarAlongTheGridRoundAsTheFormulas) {
    std::mt19937_64 rng(7);
    int near = 0;
    for (int k = 0; k < 2000; ++k) {
        const Params r = farAlongTheGrid(midpointRun(rng), rng);
        near += nearFloatMidpoint(formula(r, r.count - 1), 1LL << 25);
        expectExact(GetParam(), r);
    }
    EXPECT_GT(near, 500);
}

INSTANTIATE_KERNEL_PATHS(KaiserRunPath);

}  // namespace
