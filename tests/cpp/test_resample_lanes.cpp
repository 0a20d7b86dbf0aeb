#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "KernelPaths.hpp"
#include "kernels/Resample.hpp"
#include "kernels/ResampleLanes.hpp"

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

bool runLanes(GaussianPath path, Interpolation kind, const float* x, const double* slopes,
              std::size_t n, const SamplePositions& at, std::uint64_t count, float* dst) {
    return kind == Interpolation::Linear ? linearLanes(path, x, n, at, count, dst)
                                         : cubicLanes(path, x, slopes, n, at, count, dst);
}

// The lanes of `path` against Resampler, the exact scalar reference, on `count` samples; the
// floats just past the end must be left as they were (the tail's store is masked). The cubic
// gathers `slopes` where given (a copy of the curve's own), else the curve's.
void expectScalarBits(GaussianPath path, Interpolation kind, const float* x, std::size_t n,
                      const Grid& g, std::uint64_t count, const double* slopes = nullptr) {
    const Resampler<float> curve(x, n, kind);
    const SamplePositions at(g.offset, g.resolution, g.dt);
    constexpr float kUntouched = -1234.5f;
    std::vector<float> lanes(count + 8, kUntouched);
    ASSERT_TRUE(
        runLanes(path, kind, x, slopes ? slopes : curve.slopeValues(), n, at, count, lanes.data()));
    for (std::uint64_t i = 0; i < count; ++i) {
        const float exact = scalarValue(curve, kind, at(i));
        ASSERT_EQ(bitsOf(lanes[i]), bitsOf(exact))
            << interpolationName(kind) << ", " << g.name << ", n = " << n << ", sample " << i
            << " at u = " << at(i) << ": " << lanes[i] << " instead of " << exact;
    }
    for (std::uint64_t i = count; i < lanes.size(); ++i) ASSERT_EQ(lanes[i], kUntouched) << i;
}

// A copy of `values` between two pages that may not be read, flush against both: its size is
// a whole number of pages. Throws (failing the test) where the pages cannot be set up.
template <class T>
class Fenced {
public:
    explicit Fenced(const std::vector<T>& values) : bytes(values.size() * sizeof(T)) {
        if (bytes % page != 0) throw std::invalid_argument("not a whole number of pages");
        block = mmap(nullptr, bytes + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
        if (block == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
        auto* base = static_cast<char*>(block);
        if (mprotect(base, page, PROT_NONE) != 0 ||
            mprotect(base + page + bytes, page, PROT_NONE) != 0)
            throw std::system_error(errno, std::generic_category(), "mprotect");
        std::memcpy(base + page, values.data(), bytes);
        start = reinterpret_cast<T*>(base + page);
    }
    Fenced(const Fenced&) = delete;
    Fenced& operator=(const Fenced&) = delete;
    ~Fenced() {
        if (block != MAP_FAILED) munmap(block, bytes + 2 * page);
    }
    const T* data() const { return start; }

private:
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t bytes;
    void* block = MAP_FAILED;
    T* start = nullptr;
};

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

// Each lane path (the scalar is the reference); a path the CPU lacks is skipped.
class LanePath : public ::testing::TestWithParam<GaussianPath> {
protected:
    void SetUp() override {
        if (!resampleLanesSupported(GetParam())) GTEST_SKIP() << "not on this CPU";
    }
};

class ResampleLanes : public ::testing::TestWithParam<std::tuple<GaussianPath, Interpolation>> {
protected:
    void SetUp() override {
        if (!resampleLanesSupported(path())) GTEST_SKIP() << "not on this CPU";
    }
    GaussianPath path() const { return std::get<0>(GetParam()); }
    Interpolation kind() const { return std::get<1>(GetParam()); }
};

const GaussianPath kLanePaths[] = {GaussianPath::Avx2, GaussianPath::Avx512};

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
            expectScalarBits(path(), kind(), x.data(), x.size(), g,
                             static_cast<std::uint64_t>(count));
        }
    }
}

// Three vectors of eight, six of four: every short tail of either width.
TEST_P(ResampleLanes, EveryCountUpTo25) {
    const auto x = randomSamples(17, 3);
    for (std::uint64_t count = 0; count <= 25; ++count)
        expectScalarBits(path(), kind(), x.data(), x.size(), kGrids[1], count);
}

// Random positions hardly ever bring the double near a float's rounding midpoint, where an
// ulp of difference (a fused or reordered operation) shows. So find where the scalar's float
// changes, many times within each segment, and read the doubles on both sides of each.
TEST_P(ResampleLanes, EqualTheScalarAtRoundingBoundaries) {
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
        const Resampler<float> curve(x.data(), x.size(), kind());
        const auto floatAt = [&](std::uint64_t b) {
            return scalarValue(curve, kind(), doubleOf(b));
        };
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
                    expectScalarBits(path(), kind(), x.data(), x.size(),
                                     {"at a rounding boundary", -doubleOf(b), 1.0, 1.0}, 1);
            }
        }
    }
}

// The samples fill a page between two that may not be read, and the cubic's slopes two: a
// lane outside [0, n - 1] that gathered anyway would fault.
TEST_P(ResampleLanes, ReadNothingBeyondTheArray) {
    const std::size_t n = static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / sizeof(float);
    const Fenced<float> x(randomSamples(n, 11));
    const Resampler<float> cubic(x.data(), n, Interpolation::Cubic);
    const Fenced<double> slopes({cubic.slopeValues(), cubic.slopeValues() + n});
    for (const Grid& g : {kGrids[2], kGrids[3], kGrids[8], kGrids[9]})
        expectScalarBits(path(), kind(), x.data(), n, g,
                         static_cast<std::uint64_t>((n + 20) / g.resolution), slopes.data());
}

INSTANTIATE_TEST_SUITE_P(PathsAndKinds, ResampleLanes,
                         ::testing::Combine(::testing::ValuesIn(kLanePaths),
                                            ::testing::Values(Interpolation::Linear,
                                                              Interpolation::Cubic)),
                         [](const auto& info) {
                             const GaussianPath path = std::get<0>(info.param);
                             return pathName({path, info.index}) + "_" +
                                    interpolationName(std::get<1>(info.param));
                         });

// The caller resamples itself what the lanes decline; they write nothing then. AVX2 gathers
// through 32-bit indices, so its segments end at 2^31 - 1 (no sample is read at count 0).
TEST_P(LanePath, DeclineWhatTheyCannotTake) {
    const std::vector<float> x{1.0f, 2.0f};
    const Resampler<float> curve(x.data(), x.size(), Interpolation::Cubic);
    const SamplePositions at(0.0, 0.5, 1.0);
    float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    for (const std::size_t n : {0, 1}) {
        EXPECT_FALSE(linearLanes(GetParam(), x.data(), n, at, 4, out)) << n;
        EXPECT_FALSE(cubicLanes(GetParam(), x.data(), curve.slopeValues(), n, at, 4, out)) << n;
    }
    for (const float v : out) EXPECT_EQ(v, 7.0f);
    const std::size_t past = (std::size_t{1} << 31) + 1;
    EXPECT_EQ(linearLanes(GetParam(), x.data(), past, at, 0, out),
              GetParam() == GaussianPath::Avx512);
    EXPECT_TRUE(linearLanes(GetParam(), x.data(), past - 1, at, 0, out));
    EXPECT_FALSE(linearLanes(GaussianPath::Scalar, x.data(), x.size(), at, 4, out));
}

// A position a hair below sample 0 snaps to +0 (through int64, as the scalar converts), and
// -0 + (1 - -0) * +0 is +0; with -0 (a rounding to integer) the sum would be -0.
TEST_P(LanePath, SnapToSampleZeroGivesPositiveZero) {
    const std::vector<float> x{-0.0f, 1.0f, 2.0f};
    const Grid g{"snapped to +0", 1e-15, 1.0, 1.0};
    float out[3];
    ASSERT_TRUE(linearLanes(GetParam(), x.data(), x.size(),
                            SamplePositions(g.offset, g.resolution, g.dt), 3, out));
    EXPECT_EQ(bitsOf(out[0]), bitsOf(0.0f));
    expectScalarBits(GetParam(), Interpolation::Linear, x.data(), x.size(), g, 3);
}

// 1 + 7u with u = 0x1.2492492db6db7p-27: 7u rounds to 2^-24 + 2^-53, the sum then ties to
// 1 + 2^-24 and the float ties to even, 1. Fused, the sum rounds up and so does the float.
TEST_P(LanePath, LerpIsNotFused) {
    const std::vector<float> x{1.0f, 8.0f};
    const double u = 0x1.2492492db6db7p-27;
    ASSERT_NE(static_cast<float>(std::fma(7.0, u, 1.0)), 1.0f);  // the case tells them apart
    float out[1];
    ASSERT_TRUE(linearLanes(GetParam(), x.data(), x.size(), SamplePositions(-u, 1.0, 1.0), 1, out));
    EXPECT_EQ(out[0], 1.0f);
}

// Slopes 7, 0.5, -6; at u = 0x1.098ac4a1ac4cep+0 the scalar's sum lands on the midpoint
// 0x1.000779p+3 and ties to even, down. The true value is above it, and so is the sum with its
// last product fused: the float above.
TEST_P(LanePath, CubicIsNotFused) {
    const std::vector<float> x{1.0f, 8.0f, 2.0f};
    const double u = 0x1.098ac4a1ac4cep+0, f = u - 1;
    const double f2 = f * f, f3 = f2 * f;
    const double firstThree =
        8.0 * (2 * f3 - 3 * f2 + 1) + 0.5 * (f3 - 2 * f2 + f) + 2.0 * (3 * f2 - 2 * f3);
    ASSERT_EQ(static_cast<float>(std::fma(-6.0, f3 - f2, firstThree)), 0x1.00077ap+3f);
    const Resampler<float> curve(x.data(), x.size(), Interpolation::Cubic);
    float out[1];
    ASSERT_TRUE(cubicLanes(GetParam(), x.data(), curve.slopeValues(), x.size(),
                           SamplePositions(-u, 1.0, 1.0), 1, out));
    EXPECT_EQ(out[0], 0x1.000778p+3f);
}

INSTANTIATE_TEST_SUITE_P(Paths, LanePath, ::testing::ValuesIn(kLanePaths), pathName);
