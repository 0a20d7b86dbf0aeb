#include <gtest/gtest.h>

#include <cmath>

#include "envelopes/mixing/MixExp.hpp"

using namespace pulsewave;

// A carrier built after another takes over its cache key only when its own would be the same.
struct KeyCase {
    double start, end, df;
    bool shared;
};

class CarrierKey : public testing::TestWithParam<KeyCase> {};

TEST_P(CarrierKey, SharedOnlyWhenItWouldBeEqual) {
    const MixExp like(1e9 / 3, 1e9 / 3 + 6.0, 0.1, 0.0, true);
    const KeyCase c = GetParam();
    const MixExp made(c.start, c.end, c.df, 0.5, false, &like);
    const MixExp alone(c.start, c.end, c.df, 0.5, false);
    EXPECT_EQ(made.features == like.features, c.shared);
    EXPECT_EQ(made.shapeParams == like.shapeParams, c.shared);
    EXPECT_EQ(made.cacheable, alone.cacheable);
    if (!alone.cacheable) return;  // a NaN parameter: nothing to compare
    EXPECT_EQ(*made.features, *alone.features);
    EXPECT_EQ(*made.shapeParams, *alone.shapeParams);
}

INSTANTIATE_TEST_SUITE_P(
    MixExp, CarrierKey,
    testing::Values(KeyCase{7.25, 13.25, 0.1, true},         // same length elsewhere
                    KeyCase{1.0, 7.0 + 4e-9, 0.1, true},     // rounds to the same key
                    KeyCase{1.0, 7.0 + 6e-9, 0.1, false},    // one fine quantum longer
                    KeyCase{1.0, 7.0, 0.100001, false},      // same rounded df, other bits
                    KeyCase{1.0, 7.0, std::nan(""), false},  // no key at all
                    KeyCase{0.0, 1e12, 0.1, false}));        // duration beyond the key range

TEST(MixExp, SignedZeroFrequenciesKeepKeysApart) {
    const MixExp plus(0.0, 6.0, 0.0, 0.0, true);
    const MixExp minus(0.0, 6.0, -0.0, 0.0, true, &plus);
    EXPECT_NE(minus.features, plus.features);
}
