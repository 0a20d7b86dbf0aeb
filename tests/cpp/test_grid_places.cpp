#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kernels/GridLanes.hpp"
#include "sampling/WaveCache.hpp"

using namespace pulsewave;

namespace {

// The grid's rule written out: quanta of 1e-5 rounded halves away from zero, then C++'s
// truncating quotient and remainder by the quanta of one sample.
struct Place {
    std::int64_t k;
    std::int64_t r;
};
Place byRule(double t, std::int64_t perSample) {
    const long long quanta = std::llround(t / 1e-5);
    return {quanta / perSample, quanta % perSample};
}

// Starts where every branch of the rule shows: halves of a quantum (some exactly half after the
// division), both signs, multiples of a sample and one quantum either side, small and up to
// 2^52 quanta, and counts of quanta from below to beyond 2^52 and 2^53.
std::vector<double> starts(std::int64_t perSample, std::mt19937_64& rng) {
    std::vector<double> t;
    for (long long m = -400; m <= 400; ++m) t.push_back(static_cast<double>(m) * 5e-6);
    for (long long s = -30; s <= 30; ++s)
        for (long long d = -1; d <= 1; ++d)
            t.push_back(static_cast<double>(s * perSample + d) * 1e-5);
    // a sample's multiples near 2^52 quanta, where a quotient is closest to rounding over
    for (int e = 40; e <= 52; ++e)
        for (long long d = -1; d <= 1; ++d)
            t.push_back(static_cast<double>((std::int64_t{1} << e) / perSample * perSample + d) *
                        1e-5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int e = 0; e <= 60; e += 3)
        for (int i = 0; i < 24; ++i) t.push_back(unit(rng) * std::ldexp(1e-5, e));
    for (int e : {52, 53})
        for (long long d = -2; d <= 2; ++d)
            t.push_back(static_cast<double>((std::int64_t{1} << e) + d) * 1e-5);
    return t;
}

}  // namespace

TEST(GridPlaces, EveryStartIsPlacedByTheRule) {
    std::mt19937_64 rng(7);
    for (const double res : {1e-5, 3e-5, 0.25, 0.5, 1.0, 0.06125}) {
        WaveCache wc(res);
        const std::int64_t perSample = wc.resolutionQuanta;
        for (const double first : {0.0, 0.125, -3.0}) {
            const std::vector<double> at = starts(perSample, rng);
            std::vector<std::int64_t> k(at.size()), r(at.size());
            // Every count, so that the vectors and the tail after them both run.
            for (const std::size_t n : {at.size(), at.size() - 3, std::size_t{7}, std::size_t{0}}) {
                ASSERT_EQ(wc.gridPlaces(first, at.data(), n, k.data(), r.data()), n);
                for (std::size_t j = 0; j < n; ++j) {
                    const Place want = byRule(first + at[j], perSample);
                    ASSERT_EQ(k[j], want.k) << "res " << res << " t " << first + at[j];
                    ASSERT_EQ(r[j], want.r) << "res " << res << " t " << first + at[j];
                }
            }
        }
    }
}

TEST(GridPlaces, TheLanesPlaceWhatTheyReturn) {
    // Straight to the lanes: where the CPU has them, the whole vectors below 2^52 quanta.
    std::vector<double> at;
    for (int i = 0; i < 40; ++i) at.push_back(-1234.56789 + 31.0078125 * i);
    std::vector<std::int64_t> k(at.size()), r(at.size());
    const std::size_t placed =
        gridPlaceLanes(0.5, at.data(), at.size(), 50000, WaveCache::kMaxQuanta, k.data(), r.data());
    EXPECT_TRUE(placed == 0 || placed == 40);
    for (std::size_t j = 0; j < placed; ++j) {
        const Place want = byRule(0.5 + at[j], 50000);
        EXPECT_EQ(k[j], want.k);
        EXPECT_EQ(r[j], want.r);
    }
}

TEST(GridPlaces, StopsBeforeAStartThatGridPlaceChecks) {
    // Those are placed one by one, where gridPlace throws: the count stops just before each.
    WaveCache wc(0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf, 1e300, 9.3e13}) {
        for (const std::size_t where : {0, 5, 8, 17}) {
            std::vector<double> at(24, 1.0);
            at[where] = bad;
            std::vector<std::int64_t> k(at.size()), r(at.size());
            EXPECT_EQ(wc.gridPlaces(0.0, at.data(), at.size(), k.data(), r.data()), where);
            EXPECT_THROW(wc.gridPlace("Gaussian", bad), std::invalid_argument);
        }
    }
    WaveCache uneven(0.123456789);  // not whole quanta: gridPlace throws for any start
    double one = 1.0;
    std::int64_t k = 0, r = 0;
    EXPECT_EQ(uneven.gridPlaces(0.0, &one, 1, &k, &r), 0u);
}
