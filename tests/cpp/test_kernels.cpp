#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "envelopes/primitives/Sampled.hpp"
#include "envelopes/primitives/ShapeRegistry.hpp"
#include "kernels/FiniteCopy.hpp"
#include "kernels/Resample.hpp"
#include "kernels/Windows.hpp"
#include "sampling/WaveCache.hpp"

using namespace pulsewave;

namespace {

// q(u) = 2 + 3u - u^2/2 sampled at u = 0..5.
std::vector<float> quadraticSamples() {
    std::vector<float> x;
    // The samples are 2, 4.5, 6, 6.5, 6 and 4.5. All are exact in float, so the tight tolerances
    // below measure the interpolation alone.
    for (int k = 0; k < 6; ++k) x.push_back(static_cast<float>(2 + 3 * k - 0.5 * k * k));
    return x;
}

}  // namespace

TEST(Resample, HoldAndLinearAtHandComputedPoints) {
    const std::vector<float> x{1, 3, -1};
    const Resampler<float> hold(x.data(), x.size(), Interpolation::Hold);
    const Resampler<float> linear(x.data(), x.size(), Interpolation::Linear);
    EXPECT_EQ(hold.value(0.0), 1.0);
    EXPECT_EQ(hold.value(1.75), 3.0);
    EXPECT_EQ(hold.value(2.99), -1.0);  // the last sample holds for a whole step
    EXPECT_EQ(hold.value(3.0), 0.0);
    EXPECT_EQ(hold.value(-0.01), 0.0);
    // A quarter of the way from 1 to 3 gives 1.5, and halfway from 3 to -1 gives 1. Three samples
    // span [0, 2] here but [0, 3) with Hold.
    EXPECT_EQ(linear.value(0.25), 1.5);
    EXPECT_EQ(linear.value(1.5), 1.0);
    EXPECT_EQ(linear.value(2.0), -1.0);  // the last node belongs to the line before it
    EXPECT_EQ(linear.value(2.01), 0.0);
    EXPECT_EQ(linear.derivative(1.5, 0.5), -8.0);  // per unit of time, not per sample
    EXPECT_EQ(hold.derivative(1.5, 0.5), 0.0);
}

// Catmull-Rom slopes are exact for a quadratic away from the ends, so the cubic reproduces it
// there, value and derivative.
TEST(Resample, CubicReproducesAQuadraticOnInnerSegments) {
    const auto x = quadraticSamples();
    const Resampler<float> cubic(x.data(), x.size(), Interpolation::Cubic);
    // Only nodes 1 to 4 have neighbours on both sides. At node 1 the slope is (6 - 2) / 2 = 2,
    // which equals 3 - u. The step 0.125 is exact in binary, so u = 4 is reached.
    for (double u = 1.0; u <= 4.0; u += 0.125) {
        EXPECT_NEAR(cubic.value(u), 2 + 3 * u - 0.5 * u * u, 1e-12) << u;
        EXPECT_NEAR(cubic.derivative(u, 0.25), (3 - u) / 0.25, 1e-12) << u;
    }
}

TEST(Resample, DerivativeIsTheSlopeOfTheValue) {
    const std::vector<std::complex<float>> x{{0, 1}, {2, -1}, {1, 0.5}, {-1, 2}, {0, 0}};
    for (const auto kind : {Interpolation::Linear, Interpolation::Cubic}) {
        const Resampler<std::complex<float>> r(x.data(), x.size(), kind);
        for (double u = 0.15; u < 3.9; u += 0.3) {  // never on a node, where linear kinks
            const double h = 1e-6;
            // The positions lie 2h samples apart and a sample lasts 2.0, so this slope is per unit
            // of time, like derivative().
            const auto slope = (r.value(u + h) - r.value(u - h)) / (2 * h * 2.0);
            EXPECT_NEAR(std::abs(r.derivative(u, 2.0) - slope), 0.0, 1e-6) << u;
        }
    }
}

TEST(Resample, SnapsOnlyPositionsWithinRoundingOfASample) {
    EXPECT_EQ(snapToSample(39.00000000000001), 39.0);
    // Left negative, a position this close to the first sample would count as before the curve and
    // read 0.
    EXPECT_EQ(snapToSample(-1e-17), 0.0);
    EXPECT_EQ(snapToSample(39.000001), 39.000001);
    EXPECT_THROW(parseInterpolation("nearest"), std::invalid_argument);
}

TEST(Windows, HalfMaximaAndSpans) {
    for (const double order : {0.75, 1.0, 2.0, 7.5}) {
        EXPECT_NEAR(superGaussianValue(1.5, 3.0, order), 0.5, 1e-15);
        // The half extent is where the shape has fallen to 2^-36 of its peak, whatever the order.
        EXPECT_NEAR(superGaussianValue(superGaussianHalfExtent(3.0, order), 3.0, order),
                    std::pow(2.0, -36), 1e-14);
    }
    EXPECT_NEAR(sechValue(1.0, sechWidthScale(2.0)), 0.5, 1e-15);
    EXPECT_NEAR(hannValue(1.0, 4.0), 0.5, 1e-15);
    EXPECT_NEAR(hannDerivative(1.0, 4.0), M_PI / 4.0, 1e-15);
    // The bare formula would give a tiny positive number past the end, so an exact zero shows that
    // the window is cut off there.
    EXPECT_EQ(hannValue(4.0 + 1e-9, 4.0), 0.0);
    EXPECT_NEAR(blackmanValue(2.0, 4.0), 1.0, 1e-15);
    const KaiserKernel k(4.0, 6.0);
    EXPECT_NEAR(k.value(0.0), 1 / std::cyl_bessel_i(0.0, 6.0), 1e-15);
    EXPECT_NEAR(k.value(2.0), 1.0, 1e-15);
}

// The closed-form derivatives against central differences of the values, including the
// Kaiser ends where the formula takes its limit.
TEST(Windows, DerivativesMatchDifferencesOfTheValues) {
    const KaiserKernel k(4.0, 6.0);
    const double h = 1e-6;
    for (double tau = 0.0; tau <= 4.0; tau += 0.0625) {
        // Keeps both points of the central difference inside the window, at the ends tau = 0 and
        // tau = 4 as well.
        const double inner = std::fmin(std::fmax(tau, h), 4.0 - h);
        EXPECT_NEAR(k.derivative(inner), (k.value(inner + h) - k.value(inner - h)) / (2 * h), 1e-6);
        EXPECT_NEAR(blackmanDerivative(inner, 4.0),
                    (blackmanValue(inner + h, 4.0) - blackmanValue(inner - h, 4.0)) / (2 * h),
                    1e-6);
        const double x = tau - 2.0;
        EXPECT_NEAR(
            superGaussianDerivative(x, 1.5, 2.5),
            (superGaussianValue(x + h, 1.5, 2.5) - superGaussianValue(x - h, 1.5, 2.5)) / (2 * h),
            1e-6);
        EXPECT_NEAR(sechDerivative(x, 0.7),
                    (sechValue(x + h, 0.7) - sechValue(x - h, 0.7)) / (2 * h), 1e-6);
        EXPECT_NEAR(
            flattopDerivative(x, 1.0, 2.0, 3.0),
            (flattopValue(x + h, 1.0, 2.0, 3.0) - flattopValue(x - h, 1.0, 2.0, 3.0)) / (2 * h),
            1e-6);
    }
    // At the very end only a one-sided difference stays inside the window. Its error shrinks with
    // h rather than h squared, hence the looser tolerance.
    EXPECT_NEAR(k.derivative(0.0), (k.value(h) - k.value(0.0)) / h, 1e-4);
}

// On its own grid a Sampled skips the cache; it must give the bits of the resampling path.
TEST(SampledShape, OwnGridPathIsBitIdenticalToTheResampledShape) {
    std::vector<float> x;
    for (int k = 0; k < 200; ++k) x.push_back(static_cast<float>(std::sin(0.1 * k) + 0.01 * k));
    for (const auto kind : {Interpolation::Hold, Interpolation::Linear, Interpolation::Cubic}) {
        for (const double dt : {0.5, 0.1, 0.3, 1e-3}) {
            const Sampled env(7 * dt, x, dt, kind);
            WaveCache wc(dt);
            const auto fast = env.realTimeFunc(wc, 0.0).samples->evaluate();
            const auto exact = env.realShape(0.0, x.size() + 2, dt);
            // Must hold before the memcmp, which reads as many bytes from both vectors. Comparing
            // bytes also tells -0.0 from 0.0, which == does not.
            ASSERT_EQ(fast->size(), exact->size());
            EXPECT_EQ(std::memcmp(fast->data(), exact->data(), fast->size() * sizeof(float)), 0)
                << interpolationName(kind) << " dt " << dt;
            // And the resampler itself, asked at the sample times, gives the samples back.
            const Resampler<float> curve(x.data(), x.size(), kind);
            // In doubles i * dt / dt can miss i by a rounding error. Falling just below it, Hold
            // would return the sample before.
            for (std::size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(static_cast<float>(
                              curve.value(snapToSample((static_cast<double>(i) * dt - 0.0) / dt))),
                          x[i]);
        }
    }
}

TEST(ShapeRegistry, GenerationsGrowAndUnknownNamesAreNamed) {
    auto& reg = ShapeRegistry::instance();
    const ShapeCallback one = [](const ShapeTimes& t, const std::vector<double>&, ShapeValues out) {
        for (std::uint64_t i = 0; i < t.count; ++i) out.doubles[i] = 1.0;
    };
    const auto a = reg.add("cpp-test", false, one, {});
    const auto b = reg.add("cpp-test", true, one, {});
    EXPECT_LT(a->generation, b->generation);
    EXPECT_EQ(reg.find("cpp-test"), b);
    try {
        reg.find("cpp-missing");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("'cpp-missing'"), std::string::npos);
    }
}

// Registration and lookup from several threads at once: every lookup sees a whole entry.
TEST(ShapeRegistry, ConcurrentRegistrationAndLookup) {
    auto& reg = ShapeRegistry::instance();
    const ShapeCallback fn = [](const ShapeTimes&, const std::vector<double>&, ShapeValues) {};
    reg.add("cpp-race", false, fn, {});
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&reg, &fn, k] {
            for (int i = 0; i < 2000; ++i) {
                if (k % 2) {
                    reg.add("cpp-race", false, fn, {});
                } else {
                    const auto found = reg.find("cpp-race");
                    ASSERT_EQ(found->name, "cpp-race");
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_GE(reg.find("cpp-race")->generation, 4000u);
}

// Every time equals its definition, (first + k) * resolution - offset in doubles, on both
// sides of 2^53, where the grid index stops being the exact sum of two doubles.
TEST(ShapeTimes, WrittenTimesAreTheDefinitionBitForBit) {
    const std::uint64_t top = std::uint64_t{1} << 53;
    const std::vector<ShapeTimes> cases = {{0, 1, 0.0, 1.0},         {0, 1001, 0.37, 1e-3},
                                           {17, 333, -2.5, 0.125},   {12345, 64, 1e9, 3e-7},
                                           {top - 40, 33, 0.0, 1.0}, {top - 10, 40, 0.5, 0.25},
                                           {top + 1, 9, 1.0, 2.0},   {5, 0, 0.0, 1.0}};
    for (const ShapeTimes& t : cases) {
        std::vector<double> out(t.count + 1, -1.0);
        t.write(out.data());
        for (std::uint64_t k = 0; k < t.count; ++k) {
            const double expected = static_cast<double>(t.first + k) * t.resolution - t.offset;
            ASSERT_EQ(std::memcmp(&out[k], &expected, sizeof expected), 0)
                << "first=" << t.first << " k=" << k;
        }
        EXPECT_EQ(out[t.count], -1.0);  // nothing past the last time
    }
}

// A copy stops at the first value that is not finite, wherever it lies against the checked
// blocks and lanes; finite values arrive as they were, or rounded to float.
TEST(FiniteCopy, FindsTheFirstNonFiniteValueAndCopiesTheRest) {
    const std::size_t n = 5003;  // two whole blocks of 2048, and lanes of 8 with a tail
    std::vector<double> src(n);
    for (std::size_t k = 0; k < n; ++k)
        src[k] = std::ldexp(1.0 + k / 7.0, static_cast<int>(k % 300) - 150);
    src[11] = -0.0;
    src[12] = std::numeric_limits<double>::max();
    src[13] = std::numeric_limits<double>::denorm_min();
    std::vector<double> d(n);
    std::vector<float> f(n);
    ASSERT_EQ(copyFinite(src.data(), n, d.data()), n);
    ASSERT_EQ(copyFinite(src.data(), n, f.data()), n);
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(std::memcmp(&d[k], &src[k], sizeof(double)), 0) << k;
        const float r = static_cast<float>(src[k]);
        ASSERT_EQ(std::memcmp(&f[k], &r, sizeof(float)), 0) << k;
    }
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{2047},
                                 std::size_t{2048}, std::size_t{4100}, n - 1})
        for (const double v : bad) {
            std::vector<double> s = src;
            s[at] = v;
            if (at + 3 < n) s[at + 3] = std::nan("");  // a later one is not reported
            EXPECT_EQ(copyFinite(s.data(), n, d.data()), at) << at;
            EXPECT_EQ(copyFinite(s.data(), n, f.data()), at) << at;
        }
    EXPECT_EQ(copyFinite(src.data(), 0, d.data()), 0u);
}
