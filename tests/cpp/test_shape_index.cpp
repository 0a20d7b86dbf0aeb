#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "common/Interrupt.hpp"
#include "sampling/ShapeIndex.hpp"

using namespace pulsewave;

namespace {

using Index = ShapeIndex<float>;
using Shape = Index::Shape;

// A key of `length` features starting at `first`, with exact parameters `exact` (none if empty).
EnvFeature key(std::size_t length, std::int64_t first, std::vector<double> exact = {1.0}) {
    std::vector<std::int64_t> values(length);
    std::iota(values.begin(), values.end(), first);
    return {
        std::make_shared<const std::vector<std::int64_t>>(std::move(values)),
        exact.empty() ? nullptr : std::make_shared<const std::vector<double>>(std::move(exact))};
}

Shape shapeOf(float v) { return std::make_shared<Samples<float>>(3, v); }

// fill() of one key from `threads` threads at once; the computation is slow enough for all
// of them to ask while it runs.
std::vector<const Shape*> fillTogether(Index& index, const EnvFeature& k, int threads,
                                       std::atomic<int>& computed) {
    std::vector<const Shape*> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            got[t] = index.fill("Gaussian", 5, k, [&] {
                ++computed;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return shapeOf(1.5f);
            });
        });
    for (auto& th : pool) th.join();
    return got;
}

std::map<std::string, std::map<std::int64_t, int>> listing(const Index& index) {
    std::map<std::string, std::map<std::int64_t, int>> out;
    index.forEachFilled([&](const std::string& name, std::int64_t offset,
                            const std::vector<std::int64_t>&) { ++out[name][offset]; });
    return out;
}

}  // namespace

// Keys of up to four features are also held in the node; longer ones only by pointer.
class ShapeIndexKeys : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ShapeIndexKeys, ConcurrentMissesComputeTheShapeOnce) {
    Index index;
    std::atomic<int> computed{0};
    const auto got = fillTogether(index, key(GetParam(), 7), 8, computed);
    EXPECT_EQ(computed.load(), 1);
    for (const Shape* entry : got) {
        ASSERT_EQ(entry, got[0]);
        EXPECT_EQ(**entry, Samples<float>(3, 1.5f));
    }
    // An equal key in another vector finds the entry without computing.
    EXPECT_EQ(index.fill("Gaussian", 5, key(GetParam(), 7), [] { return shapeOf(0.0f); }), got[0]);
}

TEST_P(ShapeIndexKeys, FailedComputationLeavesAVacantEntryThatTheNextRequestFills) {
    Index index;
    EXPECT_THROW(
        index.fill("Gaussian", 5, key(GetParam(), 7), []() -> Shape { throw Interrupted(); }),
        Interrupted);
    EXPECT_TRUE(listing(index).empty());
    std::atomic<int> computed{0};
    fillTogether(index, key(GetParam(), 7), 4, computed);
    EXPECT_EQ(computed.load(), 1);
    EXPECT_EQ(listing(index)["Gaussian"][5], 1);
}

TEST_P(ShapeIndexKeys, OtherExactParametersUnderOneRoundedKeyAreNotServed) {
    Index index;
    const Shape* first =
        index.fill("Gaussian", 5, key(GetParam(), 7, {2.0}), [] { return shapeOf(1.0f); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(
        index.fill("Gaussian", 5, key(GetParam(), 7, {2.0000001}), [] { return shapeOf(2.0f); }),
        nullptr);
    // Keys without exact parameters match only each other.
    EXPECT_EQ(index.fill("Gaussian", 5, key(GetParam(), 7, {}), [] { return shapeOf(3.0f); }),
              nullptr);
    EXPECT_EQ(index.fill("Gaussian", 5, key(GetParam(), 7, {2.0}), [] { return shapeOf(4.0f); }),
              first);
}

INSTANTIATE_TEST_SUITE_P(InlineAndLong, ShapeIndexKeys, ::testing::Values(1, 4, 5, 9));

// Many keys grow every shard's table several times: entries keep their addresses and are
// found again under name, offset and features alike.
TEST(ShapeIndex, EntriesStayPutAcrossGrowth) {
    Index index;
    const std::vector<std::string> names{"Gaussian", "Flattop with a long registered name"};
    std::vector<const Shape*> first;
    for (const auto& name : names)
        for (std::int64_t offset = -200; offset < 200; ++offset)
            for (std::int64_t f = 0; f < 3; ++f)
                first.push_back(index.fill(name, offset, key(1 + f, f),
                                           [=] { return shapeOf(static_cast<float>(offset)); }));
    std::size_t i = 0;
    for (const auto& name : names)
        for (std::int64_t offset = -200; offset < 200; ++offset)
            for (std::int64_t f = 0; f < 3; ++f) {
                const Shape* again =
                    index.fill(name, offset, key(1 + f, f), [] { return shapeOf(-1.0f); });
                ASSERT_EQ(again, first[i++]);
                EXPECT_EQ((**again)[0], static_cast<float>(offset));
            }
    const auto listed = listing(index);
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& name : names) {
        ASSERT_EQ(listed.at(name).size(), 400u);
        EXPECT_EQ(listed.at(name).at(-200), 3);
    }
}

// Threads filling disjoint and shared keys at once lose no insertion.
TEST(ShapeIndex, ThreadsFillingManyKeysAgree) {
    Index index;
    constexpr int kThreads = 4;
    constexpr std::int64_t kOffsets = 3000;
    std::atomic<int> computed{0};
    std::vector<std::vector<const Shape*>> got(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            // Each thread walks the offsets from its own starting point.
            for (std::int64_t i = 0; i < kOffsets; ++i) {
                const std::int64_t offset = (i + t * 997) % kOffsets;
                const Shape* e = index.fill("Gaussian", offset, key(2, 3), [&] {
                    ++computed;
                    return shapeOf(static_cast<float>(offset));
                });
                got[t].push_back(e);
                EXPECT_EQ((**e)[0], static_cast<float>(offset));
            }
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(computed.load(), kOffsets);
    EXPECT_EQ(listing(index)["Gaussian"].size(), static_cast<std::size_t>(kOffsets));
    for (int t = 1; t < kThreads; ++t)
        for (std::int64_t i = 0; i < kOffsets; ++i)
            EXPECT_EQ(got[t][(i + kOffsets - t * 997 % kOffsets) % kOffsets], got[0][i]);
}
