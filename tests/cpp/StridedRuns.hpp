#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Runs `run(out, stride)` for `count` samples at stride 1 and 2 and compares every written
// float bit for bit with reference(i); the floats between and after the samples must keep
// what they held.
template <class Run, class Reference>
void expectStridedRun(std::uint64_t count, Run run, Reference reference, const std::string& what) {
    constexpr float kUntouched = -7.0f;
    for (const std::size_t stride : {1, 2}) {
        std::vector<float> out(count * stride + 9, kUntouched);
        run(out.data(), stride);
        for (std::size_t k = 0; k < out.size(); ++k) {
            const bool sample = k % stride == 0 && k / stride < count;
            const float expected = sample ? reference(k / stride) : kUntouched;
            ASSERT_EQ(std::memcmp(&out[k], &expected, sizeof expected), 0)
                << what << " stride=" << stride << " at " << k << ": " << out[k] << " for "
                << expected;
        }
    }
}

// Whether v lies within `ulps` ulps of double of a float rounding midpoint (its low 29
// mantissa bits near 2^28).
inline bool nearFloatMidpoint(double v, long long ulps) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const long long low = static_cast<long long>(bits & ((1ULL << 29) - 1)) - (1LL << 28);
    return low >= -ulps && low <= ulps;
}

// One sample of `run` (a kernel writing out[0]) against the formula's double v, where v lies
// near a float rounding midpoint; false (nothing checked) where it does not.
template <class Run>
bool expectNearMidpoint(double v, Run run, const std::string& what) {
    if (!nearFloatMidpoint(v, 1024)) return false;
    float out = -7.0f;
    run(&out);
    const float expected = static_cast<float>(v);
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0) << what;
    return true;
}

// A run of one sample at i = 0, where tau = -offset is exact, moved to the last sample of a
// short run on a coarse grid (res near 2^20): there i * res and its difference with the offset
// round, by up to 2^-29 in tau, moving the value by millions of double ulps. A kernel that
// rounds them otherwise than the formula, past any margin of its lanes, gives other floats.
template <class Params>
Params farAlongTheGrid(Params r, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    r.count = 2 + rng() % 7;
    r.res = std::ldexp(1.0 + unit(rng), 20);
    r.offset += static_cast<double>(r.count - 1) * r.res;
    return r;
}
