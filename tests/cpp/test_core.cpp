/*
 * Pins down, with small values worked out by hand, how lazy arrays, feature hashes, the wave
 * cache's grid, envelope sums and shifts, and pooled sample storage behave. Most tests check a
 * state as well as a result: which buffers an array refers to after a product, which keys a cache
 * holds after a lookup, which vectors a pool gives back. Each test builds its own objects, so they
 * can run in any order. Refused operations are checked for the exception and, for array products,
 * for an unchanged left operand.
 */
#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "decode/Decoder.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "envelopes/primitives/Gaussian.hpp"
#include "sampling/EnvFeature.hpp"
#include "sampling/LazyArray.hpp"
#include "sampling/OutputPool.hpp"
#include "sampling/WaveCache.hpp"

using namespace pulsewave;

namespace {
using CVec = Samples<std::complex<float>>;
std::shared_ptr<CVec> cvec(CVec v) { return std::make_shared<CVec>(std::move(v)); }
// The second member stays null, so features made here differ only in their integers.
EnvFeature feature(std::vector<std::int64_t> v) {
    return {std::make_shared<const std::vector<std::int64_t>>(std::move(v)), nullptr};
}
}  // namespace

TEST(LazyArray, EvaluateScalesWithoutTouchingData) {
    auto data = std::make_shared<Samples<float>>(Samples<float>{1, 2, 3});
    LazyArray<float> a(2.0f, data);
    EXPECT_EQ(*a.evaluate(), (Samples<float>{2, 4, 6}));
    EXPECT_EQ(*data, (Samples<float>{1, 2, 3}));
}

TEST(LazyArray, MultiplyAppendsDataThenFactorsAndMultipliesScales) {
    auto a = std::make_shared<LazyArray<std::complex<float>>>(std::complex<float>(1, 1),
                                                              cvec({{1, 0}, {2, 0}}));
    auto b = std::make_shared<LazyArray<std::complex<float>>>(std::complex<float>(0, 2),
                                                              cvec({{0, 1}, {1, 0}}));
    auto extra = cvec({{3, 0}, {4, 0}});
    b->factors.push_back(extra);
    EXPECT_EQ(a->multiply(b), a);
    // (1+i) * 2i = 2i - 2 = -2+2i.
    EXPECT_EQ(a->scale, std::complex<float>(-2, 2));
    ASSERT_EQ(a->factors.size(), 2u);
    // Compares pointers, not samples: the product refers to b's own buffers, and nothing is
    // multiplied out until evaluate.
    EXPECT_EQ(a->factors[0], b->data);
    EXPECT_EQ(a->factors[1], extra);
    // element 1: 2 * (-2+2i) * 1 * 4
    EXPECT_EQ((*a->evaluate())[1], std::complex<float>(-16, 16));
}

TEST(LazyArray, MultiplyRefusesDifferentSizesAndChangesNothing) {
    auto a =
        std::make_shared<LazyArray<std::complex<float>>>(std::complex<float>(1, 0), cvec(CVec(5)));
    auto b =
        std::make_shared<LazyArray<std::complex<float>>>(std::complex<float>(3, 0), cvec(CVec(6)));
    // Caught by hand instead of with EXPECT_THROW because the message text is compared too.
    try {
        a->multiply(b);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "LazyArray cannot be multiplied by other LazyArray with different sizes.");
    }
    EXPECT_EQ(a->scale, std::complex<float>(1, 0));
    EXPECT_TRUE(a->factors.empty());
}

// Equal elements must not cancel (symmetric Flattops all shared one hash) and the order of
// the elements counts.
TEST(EnvFeature, HashDependsOnEveryElementAndItsPosition) {
    std::set<std::uint64_t> seen;
    for (std::int64_t w = 1; w <= 1000; ++w) seen.insert(feature({w, w, 7}).hash());
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_NE(feature({1, 2}).hash(), feature({2, 1}).hash());
    // Length counts as well: a trailing zero must change the hash.
    EXPECT_NE(feature({0}).hash(), feature({0, 0}).hash());
    EXPECT_EQ(feature({1, 2}), feature({1, 2}));
    EXPECT_FALSE(feature({1, 2}) == feature({1, 2, 0}));
}

TEST(WaveCache, LookupSplitsTimesTowardZero) {
    WaveCache wc(0.5);
    // 7.2 / 0.5 = 14.4 steps, cut to 14, so the grid time is 7.0 with 0.2 left over. For -7.2 the
    // cut gives -14 steps and -0.2; rounding down would give -7.5 and 0.3 instead.
    auto pos = wc.lookupReal("Gaussian", 7.2);
    EXPECT_DOUBLE_EQ(pos.gridTime, 7.0);
    EXPECT_NEAR(pos.offset, 0.2, 1e-15);
    auto neg = wc.lookupReal("Gaussian", -7.2);
    EXPECT_DOUBLE_EQ(neg.gridTime, -7.0);
    EXPECT_NEAR(neg.offset, -0.2, 1e-15);
    // Tables are keyed by the offset in quanta of 1e-5, sign included: 0.2 / 1e-5 = 20000.
    EXPECT_EQ(wc.realCache.at("Gaussian").count(20000), 1u);
    EXPECT_EQ(wc.realCache.at("Gaussian").count(-20000), 1u);
    EXPECT_EQ(wc.lookupReal("Gaussian", 7.2).table, pos.table);
    auto table = wc.complexTableAtZero("MixExp");
    EXPECT_EQ(table, wc.complexCache.at("MixExp").at(0));
}

TEST(WaveCache, UnusableResolutionThrowsInsteadOfDividingByZero) {
    // 1e-9 is far less than one quantum of 1e-5, so it is as unusable as zero. The constructor
    // accepts all three values; the lookup is what throws.
    for (double res : {0.0, 1e-9, -1.0}) {
        WaveCache wc(res);
        EXPECT_THROW(wc.lookupReal("Gaussian", 1.0), std::invalid_argument);
    }
}

TEST(CropToWindow, CrossingTrimsLeaveAnEmptyVector) {
    WaveCache wc(0.5);
    Samples<float> v(14, 1.0f);
    double t0 = 7.0;
    // The samples run from 7.0 up to, not including, 14.0. Starting at 12.0 drops 10 at the front
    // and ending at 9.0 drops 10 at the back, 20 in all from a vector of 14, so the trims must be
    // clamped.
    EXPECT_DOUBLE_EQ(cropToWindow(t0, v, 12.0, 9.0, wc), 12.0);
    EXPECT_TRUE(v.empty());
}

TEST(CropToWindow, PadsAndTrimsByWholeSteps) {
    WaveCache wc(0.5);
    Samples<float> v{1, 2, 3, 4};  // times 1.0 .. 2.5
    double t0 = 1.0;
    EXPECT_DOUBLE_EQ(cropToWindow(t0, v, 0.0, 2.0, wc), 0.0);
    // Two zeros fill 0.0 and 0.5. The window's end is exclusive: the sample at 2.0 (value 3) is
    // dropped along with the one after it.
    EXPECT_EQ(v, (Samples<float>{0, 0, 1, 2}));
}

TEST(EnvSum, SelfAppendDoublesTheChildList) {
    auto g = std::make_shared<Gaussian>(0.0, 1.0, 1.0f);
    EnvPtr s = g->add(g);
    // The list being appended to is also the one being read, so iadd must cope with it growing: 2
    // children become 4.
    s->iadd(s);
    EXPECT_EQ(static_cast<EnvSum&>(*s).children.size(), 4u);
}

TEST(EnvSum, EmptySumHasNoExtent) {
    auto s = std::make_shared<EnvSum>();
    WaveCache wc(0.5);
    EXPECT_THROW(s->start(), std::runtime_error);
    EXPECT_THROW(s->realTimeFunc(wc, 0.0), std::runtime_error);
    EXPECT_EQ(s->repr(), "EnvSum()");
    EXPECT_FALSE(s->is_complex());
}

TEST(Depth, DeepGraphsAreRefusedWhereTheyAreBuilt) {
    EnvPtr e = std::make_shared<Gaussian>(0.0, 1.0, 1.0f);
    // The Gaussian itself has depth 1, hence the start at 1. Shifts are constructed directly
    // because shift() would merge them and never get deep.
    for (std::size_t i = 1; i < AbstractEnvelope::kMaxDepth; ++i)
        e = std::make_shared<EnvShift>(e, 1.0);
    EXPECT_EQ(e->depth(), AbstractEnvelope::kMaxDepth);
    EXPECT_THROW(std::make_shared<EnvShift>(e, 1.0), std::runtime_error);
    // Shifting a shift merges, so the operators stay shallow.
    EXPECT_EQ(e->shift(1.0)->depth(), e->depth());
}

// A pool full of vectors of a size no longer asked for still recycles the current size: the
// vectors returned last are the ones kept. A recycled vector taken dirty shows its old samples.
TEST(OutputPool, KeepsTheVectorsReturnedLast) {
    using Pool = OutputPool<float>;
    const auto pool = std::make_shared<Pool>();
    const std::size_t small = Pool::kMinBytes / sizeof(float);
    // Holds all n vectors at once, so none can be counted twice. The 7s written into each one mark
    // it as used; taking dirty leaves them readable in the next cycle.
    const auto cycle = [&](std::size_t count, std::size_t n) {
        std::vector<std::shared_ptr<Samples<float>>> taken;
        for (std::size_t i = 0; i < n; ++i) taken.push_back(pool->take(count, true));
        std::size_t recycled = 0;
        for (const auto& v : taken) {
            recycled += v->front() == 7.0f;
            std::fill(v->begin(), v->end(), 7.0f);
        }
        return recycled;  // the vectors go back to the pool here
    };
    cycle(8 * small, 4);  // a few long ones, then the current size
    cycle(small, Pool::kKept);
    // The two cycles above returned four vectors more than kKept. Had the long ones kept their
    // places, fewer than kKept would come back marked here.
    EXPECT_EQ(cycle(small, Pool::kKept), Pool::kKept);
}

// Long heap vectors start on a cache line whatever way they reach their length (sized, grown
// past the threshold from short, copied, taken from a pool), and keep their samples on the way.
template <class T>
class LongSamplesTest : public ::testing::Test {};
using SampleKinds = ::testing::Types<float, std::complex<float>>;
TYPED_TEST_SUITE(LongSamplesTest, SampleKinds);

TYPED_TEST(LongSamplesTest, StartOnACacheLine) {
    using T = TypeParam;
    const std::size_t line = SampleAllocator<T>::kLineAlignedBytes / sizeof(T);
    const auto onLine = [](const Samples<T>& v) {
        return reinterpret_cast<std::uintptr_t>(v.data()) % 64 == 0;
    };
    Samples<T> grown;
    for (std::size_t i = 0; i < 3 * line; ++i) {
        grown.push_back(T(static_cast<float>(i)));
        // Tests capacity rather than size, since the allocation is made for the capacity and may
        // pass the threshold before the element count does.
        if (grown.capacity() >= line) {
            ASSERT_TRUE(onLine(grown)) << grown.capacity();
        }
    }
    for (std::size_t i = 0; i < grown.size(); ++i) ASSERT_EQ(grown[i], T(static_cast<float>(i)));
    EXPECT_TRUE(onLine(Samples<T>(line)));
    const Samples<T> copy(grown);
    EXPECT_TRUE(onLine(copy));
    EXPECT_EQ(copy, grown);
    // One element below the threshold. resize alone keeps the old allocation; shrink_to_fit asks
    // for the move, which must preserve the samples up to index line - 2.
    grown.resize(line - 1);
    grown.shrink_to_fit();  // back to the plain heap
    EXPECT_EQ(grown.back(), T(static_cast<float>(line - 2)));
    // The test's only handle to the pool is a temporary that ends with this statement, so the
    // vector must remain usable after it.
    const auto pooled = std::make_shared<OutputPool<T>>()->take(4 * line);
    EXPECT_TRUE(onLine(*pooled));
}
