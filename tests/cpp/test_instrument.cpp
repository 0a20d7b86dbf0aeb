/*
 * Checks the output side for instruments: doubles written as Python text, division onto a sample
 * grid, quantising to 16-bit words and the predistortion filters. The quantiser is compared with a
 * plain scalar rule, and the filter chain with its own run over the whole signal in one block.
 * Random inputs use fixed seeds, so a failure repeats with the same samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "instrument/AwgFormat.hpp"
#include "instrument/ExpCorrection.hpp"
#include "instrument/FilterChain.hpp"
#include "instrument/FirCorrection.hpp"
#include "instrument/GridWindow.hpp"
#include "instrument/HighPassCorrection.hpp"
#include "instrument/PyRepr.hpp"
#include "instrument/Quantiser.hpp"

using namespace pulsewave;

namespace {

AwgFormat format(int bits, Overflow overflow, int markerBits = 0) {
    return AwgFormat(1, 0, bits, 1.0, overflow, markerBits, false);
}

// The straightforward rule the vectorised codes must match bit for bit.
std::int16_t referenceCode(double x, const AwgFormat& fmt) {
    const double maxCode = fmt.maxCode();
    double r = std::nearbyint(x * (maxCode / fmt.fullScale()));
    // The clamp is symmetric: 14 bits reach -8191 to 8191, never -8192. It comes before the cast,
    // which is undefined for values beyond the int32 range.
    r = std::fmin(std::fmax(r, -maxCode), maxCode);
    return static_cast<std::int16_t>(static_cast<std::int32_t>(r) & fmt.codeMask());
}

std::vector<double> chainOutput(const std::vector<double>& x, std::size_t block) {
    const std::vector<PredistortionPtr> filters{
        std::make_shared<ExpCorrection>(-0.2, 3.0), std::make_shared<HighPassCorrection>(4.0, 90.0),
        std::make_shared<FirCorrection>(std::vector<double>{0.7, 0.2, -0.1, 0.05, 0.15})};
    FilterChain chain(filters, 0.5);
    std::vector<double> y = x;
    // `block` must not be 0, or the loop would not advance. The last block may be shorter: 9000
    // samples in blocks of 2048 end with one of 808.
    for (std::size_t at = 0; at < y.size(); at += block) {
        // A fresh chain per block, handed the state of the last: what predistort does.
        const auto state = chain.state();
        FilterChain next(filters, 0.5);
        next.setState(state);
        const std::size_t n = std::min(block, y.size() - at);
        next.run(y.data() + at, n);
        // `chain` itself never filters a sample; it only carries the state from block to block.
        // Anything a filter remembers outside its state would show up as a difference in the
        // output.
        chain.setState(next.state());
    }
    return y;
}

}  // namespace

TEST(PyRepr, WritesDoublesAsPythonDoes) {
    // Python writes the shortest digits that read back as the same double. It turns to an exponent
    // from 1e16 upward and below 1e-4, and that exponent has at least two digits.
    const std::vector<std::pair<double, const char*>> cases{
        {1.0, "1.0"},
        {-0.25, "-0.25"},
        {1e6, "1000000.0"},
        {1e16, "1e+16"},
        {1.5e-5, "1.5e-05"},
        {0.0001, "0.0001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {5e-324, "5e-324"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"}};
    for (const auto& [x, text] : cases) EXPECT_EQ(pyFloat(x), text) << x;
}

TEST(GridDivision, FloorsAndCeilsNegativeNumbers) {
    // Plain C++ division truncates and would give 0 here. Exact multiples such as -16 must not
    // move a step further down.
    EXPECT_EQ(floorDiv(-7, 16), -1);
    EXPECT_EQ(floorDiv(-16, 16), -1);
    EXPECT_EQ(floorDiv(15, 16), 0);
    EXPECT_EQ(ceilDiv(-15, 16), 0);
    EXPECT_EQ(ceilDiv(17, 16), 2);
    EXPECT_EQ(ceilDiv(-32, 16), -2);
}

TEST(Quantiser, VectorisedCodesEqualTheStraightRule) {
    std::mt19937_64 rng(7);
    // The range goes past full scale on both sides, so clipping is covered along with rounding.
    std::uniform_real_distribution<double> u(-1.4, 1.4);
    for (const auto& fmt : {format(14, Overflow::Clip), format(16, Overflow::Clip),
                            format(12, Overflow::Clip, 3), format(2, Overflow::Clip)}) {
        std::vector<double> x(10000);
        for (double& v : x) v = u(rng);
        // Exact halves and values at the edge of the tolerance.
        const double step = 1.0 / fmt.maxCode();
        // These run from -99.5 to 99.5 steps, where nearbyint picks the even neighbour in the
        // default rounding mode.
        for (int k = 0; k < 200; ++k) x[k] = (k - 100 + 0.5) * step;
        x[200] = 1.0 + step;
        x[201] = -(1.0 + step);
        std::vector<std::int16_t> words(x.size());
        Quantiser(fmt).run(x.data(), x.size(), 1, SampleClock{}, words.data());
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(words[i], referenceCode(x[i], fmt)) << "bits " << fmt.bits() << " x " << x[i];
    }
}

TEST(Quantiser, ReportsTheFirstCulpritAcrossBlocks) {
    std::vector<float> x(10000, 0.5f);
    x[9000] = 2.0f;
    x[7000] = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::int16_t> words(x.size());
    const AwgFormat fmt = format(14, Overflow::Raise);
    try {
        Quantiser(fmt).run(x.data(), x.size(), 1, SampleClock{1.0, 0.5, true}, words.data());
        FAIL() << "a NaN must be refused";
    } catch (const std::invalid_argument& e) {
        // Sample 7000 lies at 1.0 + 7000 * 0.5 = 3501.0. The value 2.0 at sample 9000 is out of
        // range too, but comes later and must not be the one reported.
        EXPECT_NE(std::string(e.what()).find("at t = 3501.0 is nan"), std::string::npos)
            << e.what();
    }
    x[7000] = 0.5f;
    const AwgFormat clip = format(14, Overflow::Clip);
    EXPECT_EQ(Quantiser(clip).run(x.data(), x.size(), 1, SampleClock{}, words.data()).clipped, 1u);
    EXPECT_EQ(words[9000], 8191);
}

TEST(FilterChain, AnyBlockSizeGivesTheWholeRunBitForBit) {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<double> x(9000);
    for (double& v : x) v = n(rng);
    // The results are compared without a tolerance, so splitting the signal must not change even
    // the order of the floating-point operations on a sample.
    const std::vector<double> whole = chainOutput(x, x.size());
    // Blocks shorter than the FIR's history, odd sizes, and sizes across the chain's own blocks.
    for (const std::size_t block : {1u, 3u, 2047u, 2048u, 5000u})
        EXPECT_EQ(chainOutput(x, block), whole) << "block " << block;
}

TEST(FilterChain, EmptyChainLeavesSamplesAlone) {
    FilterChain chain({}, 1.0);
    std::vector<double> x{1.0, -2.5, 3.25};
    chain.run(x.data(), x.size());
    EXPECT_EQ(x, (std::vector<double>{1.0, -2.5, 3.25}));
    EXPECT_TRUE(chain.state().empty());
}
