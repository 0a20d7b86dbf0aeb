#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernels/Resample.hpp"
#include "kernels/ResampleLanes.hpp"

#if PULSEWAVE_GAUSSIAN_LANES

using namespace pulsewave;

namespace {

struct Grid {
    const char* name;
    double offset;
    double resolution;
    double dt;
};

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float scalarValue(const Resampler<float>& curve, Interpolation kind, double u) {
    return static_cast<float>(kind == Interpolation::Linear
                                  ? curve.valueOf<Interpolation::Linear>(u)
                                  : curve.valueOf<Interpolation::Cubic>(u));
}

void runLanes(Interpolation kind, const float* x, std::size_t n, const Resampler<float>& curve,
              const SamplePositions& at, std::uint64_t count, float* dst) {
    if (kind == Interpolation::Linear)
        linearLanesAvx512(x, n, at, count, dst);
    else
        cubicLanesAvx512(x, curve.slopeValues(), n, at, count, dst);
}

// The lanes against Resampler, the exact scalar reference, on `count` samples; the floats just
// past the end must be left as they were (the tail's store is masked).
void expectScalarBits(Interpolation kind, const float* x, std::size_t n, const Grid& g,
                      std::uint64_t count) {
    const Resampler<float> curve(x, n, kind);
    const SamplePositions at(g.offset, g.resolution, g.dt);
    constexpr float kUntouched = -1234.5f;
    std::vector<float> lanes(count + 8, kUntouched);
    runLanes(kind, x, n, curve, at, count, lanes.data());
    for (std::uint64_t i = 0; i < count; ++i) {
        const float exact = scalarValue(curve, kind, at(i));
        ASSERT_EQ(bitsOf(lanes[i]), bitsOf(exact))
            << interpolationName(kind) << ", " << g.name << ", n = " << n << ", sample " << i
            << " at u = " << at(i) << ": " << lanes[i] << " instead of " << exact;
    }
    for (std::uint64_t i = count; i < lanes.size(); ++i) ASSERT_EQ(lanes[i], kUntouched) << i;
}

std::vector<float> randomSamples(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 3.0f);
    std::vector<float> x(n);
    for (float& v : x) v = normal(rng);
    return x;
}

// Every kind of float the interpolants can meet, each beside ordinary ones.
std::vector<float> specialSamples() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float subnormal = std::numeric_limits<float>::denorm_min();
    return {1.0f,
            nan,
            2.0f,
            -0.0f,
            -0.0f,
            0.0f,
            -0.0f,
            inf,
            3.0f,
            -inf,
            -inf,
            inf,
            subnormal,
            -subnormal,
            1e-40f,
            0.0f,
            -1e-39f,
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            0.5f,
            nan,
            nan,
            -2.0f};
}

// Sample u = i * resolution / dt - offset / dt. Most grids run from before sample 0 to past the
// last one; several put positions on samples or within rounding of them, where the snap decides.
const Grid kGrids[] = {
    {"step 1, fractional offset", -0.37, 1.0, 1.0},
    {"step 0.7", -0.37, 0.7, 1.0},
    {"step 0.7 from before sample 0", 2.3, 0.7, 1.0},
    {"step 2.5", -0.1, 2.5, 1.0},
    {"step 13.3", -0.05, 1.33, 0.1},
    {"step 0.5 on samples", 0.0, 0.5, 1.0},
    {"step 1/3, every third near a sample", -0.0, 1.0, 3.0},
    {"step 0.1, every tenth near a sample", 0.0, 0.1, 1.0},
    {"step 1 a little before each sample", 1e-15, 1.0, 1.0},
    {"step 1 a little after each sample", -1e-15, 1.0, 1.0},
    {"sample 0 at the snap's tolerance", 0x1p-46, 1.0, 1.0},
    {"sample 0 just beyond the tolerance", 0x1.01p-46, 1.0, 1.0},
    {"sample 0 at the tolerance, after", -0x1p-46, 0.5, 1.0},
    {"whole positions from 2^52", -0x1p52, 1.0, 1.0},
    {"all before sample 0", 0x1p60, 1.0, 1.0},
    {"infinite offset", std::numeric_limits<double>::infinity(), 1.0, 1.0},
    {"infinite positions", -std::numeric_limits<double>::infinity(), 1.0, 1.0},
    {"NaN positions", 0.0, std::numeric_limits<double>::quiet_NaN(), 1.0},
};

class Lanes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!resampleLanesSupported()) GTEST_SKIP() << "no AVX-512 on this CPU";
    }
};

class ResampleLanes : public Lanes, public ::testing::WithParamInterface<Interpolation> {};

}  // namespace

// Lengths 2 to 4 give the cubic's one-sided end slopes on every segment, or on all but one.
TEST_P(ResampleLanes, EqualTheScalarBitForBit) {
    std::vector<std::vector<float>> arrays;
    for (const std::size_t n : {2, 3, 4, 17, 1000}) arrays.push_back(randomSamples(n, 7 + n));
    arrays.push_back(specialSamples());
    for (const auto& x : arrays) {
        for (const Grid& g : kGrids) {
            // From before sample 0 (where the offset puts it there) to a few steps past the last.
            const double span = (static_cast<double>(x.size()) + 3) * g.dt + std::fabs(g.offset);
            const double count = std::isfinite(span / g.resolution) && span < 1e7
                                     ? std::ceil(span / g.resolution)
                                     : 45;
            expectScalarBits(GetParam(), x.data(), x.size(), g, static_cast<std::uint64_t>(count));
        }
    }
}

TEST_P(ResampleLanes, EveryCountUpToThreeVectors) {
    const auto x = randomSamples(17, 3);
    for (std::uint64_t count = 0; count <= 25; ++count)
        expectScalarBits(GetParam(), x.data(), x.size(), kGrids[1], count);
}

// Random positions hardly ever bring the double near a float's rounding midpoint, where an
// ulp of difference (a fused or reordered operation) shows. So find where the scalar's float
// changes, many times within each segment, and read the doubles on both sides of each.
TEST_P(ResampleLanes, EqualTheScalarAtRoundingBoundaries) {
    const Interpolation kind = GetParam();
    constexpr int kPieces = 32;
    const auto bitsAt = [](double u) {
        std::uint64_t b;
        std::memcpy(&b, &u, sizeof b);
        return b;
    };
    const auto doubleOf = [](std::uint64_t b) {
        double u;
        std::memcpy(&u, &b, sizeof u);
        return u;
    };
    for (unsigned seed = 0; seed < 8; ++seed) {
        const auto x = randomSamples(6, 100 + seed);
        const Resampler<float> curve(x.data(), x.size(), kind);
        const auto floatAt = [&](std::uint64_t b) { return scalarValue(curve, kind, doubleOf(b)); };
        for (std::size_t k = 0; k + 1 < x.size(); ++k) {
            for (int piece = 0; piece < kPieces; ++piece) {
                // Clear of the samples, where positions snap.
                const double from = static_cast<double>(k) + 0.01 + 0.98 * piece / kPieces;
                std::uint64_t lo = bitsAt(from);
                std::uint64_t hi = bitsAt(from + 0.98 / kPieces);
                const float below = floatAt(lo);
                if (floatAt(hi) == below) continue;
                while (hi - lo > 1) {
                    const std::uint64_t mid = lo + (hi - lo) / 2;
                    (floatAt(mid) == below ? lo : hi) = mid;
                }
                // Sample 0 of each grid is at u exactly: 0 * 1 - (-u).
                for (std::uint64_t b = lo - 4; b <= lo + 5; ++b)
                    expectScalarBits(kind, x.data(), x.size(),
                                     {"at a rounding boundary", -doubleOf(b), 1.0, 1.0}, 1);
            }
        }
    }
}

// The samples fill a page between two that may not be read: a lane outside [0, n - 1] that
// gathered anyway would fault.
TEST_P(ResampleLanes, ReadNothingBeyondTheArray) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* block =
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    auto* bytes = static_cast<char*>(block);
    ASSERT_EQ(mprotect(bytes, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(bytes + 2 * page, page, PROT_NONE), 0);
    auto* x = reinterpret_cast<float*>(bytes + page);
    const std::size_t n = page / sizeof(float);
    const auto values = randomSamples(n, 11);
    std::memcpy(x, values.data(), page);
    for (const Grid& g : {kGrids[2], kGrids[3], kGrids[8], kGrids[9]})
        expectScalarBits(GetParam(), x, n, g, static_cast<std::uint64_t>((n + 20) / g.resolution));
    munmap(block, 3 * page);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResampleLanes,
                         ::testing::Values(Interpolation::Linear, Interpolation::Cubic),
                         [](const auto& info) {
                             return std::string(interpolationName(info.param));
                         });

// A position a hair below sample 0 snaps to +0 (through int64, as the scalar converts), and
// -0 + (1 - -0) * +0 is +0; with -0 (a rounding to integer) the sum would be -0.
TEST_F(Lanes, SnapToSampleZeroGivesPositiveZero) {
    const std::vector<float> x{-0.0f, 1.0f, 2.0f};
    const Grid g{"snapped to +0", 1e-15, 1.0, 1.0};
    float out[3];
    linearLanesAvx512(x.data(), x.size(), SamplePositions(g.offset, g.resolution, g.dt), 3, out);
    EXPECT_EQ(bitsOf(out[0]), bitsOf(0.0f));
    expectScalarBits(Interpolation::Linear, x.data(), x.size(), g, 3);
}

// 1 + 7u with u = 0x1.2492492db6db7p-27: 7u rounds to 2^-24 + 2^-53, the sum then ties to
// 1 + 2^-24 and the float ties to even, 1. Fused, the sum rounds up and so does the float.
TEST_F(Lanes, LerpIsNotFused) {
    const std::vector<float> x{1.0f, 8.0f};
    const double u = 0x1.2492492db6db7p-27;
    ASSERT_NE(static_cast<float>(std::fma(7.0, u, 1.0)), 1.0f);  // the case tells them apart
    float out[1];
    linearLanesAvx512(x.data(), x.size(), SamplePositions(-u, 1.0, 1.0), 1, out);
    EXPECT_EQ(out[0], 1.0f);
}

// Slopes 7, 0.5, -6; at u = 0x1.098ac4a1ac4cep+0 the scalar's sum lands on the midpoint
// 0x1.000779p+3 and ties to even, down. The true value is above it, and so is the sum with its
// last product fused: the float above.
TEST_F(Lanes, CubicIsNotFused) {
    const std::vector<float> x{1.0f, 8.0f, 2.0f};
    const double u = 0x1.098ac4a1ac4cep+0, f = u - 1;
    const double f2 = f * f, f3 = f2 * f;
    const double firstThree =
        8.0 * (2 * f3 - 3 * f2 + 1) + 0.5 * (f3 - 2 * f2 + f) + 2.0 * (3 * f2 - 2 * f3);
    ASSERT_EQ(static_cast<float>(std::fma(-6.0, f3 - f2, firstThree)), 0x1.00077ap+3f);
    const Resampler<float> curve(x.data(), x.size(), Interpolation::Cubic);
    float out[1];
    cubicLanesAvx512(x.data(), curve.slopeValues(), x.size(), SamplePositions(-u, 1.0, 1.0), 1,
                     out);
    EXPECT_EQ(out[0], 0x1.000778p+3f);
}

#endif
