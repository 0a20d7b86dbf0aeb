#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
