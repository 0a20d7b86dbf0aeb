#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sampling/SampleChunks.hpp"
#include "sampling/ShapeIndex.hpp"
#include "sampling/TimeFuncResult.hpp"

using namespace pulsewave;

namespace {

// Samples that tell one shape from another: element j of shape k.
template <class T>
Samples<T> shapeNumber(std::size_t k, std::size_t n) {
    Samples<T> v(n);
    for (std::size_t j = 0; j < n; ++j) v[j] = T(static_cast<float>(k) + 0.001f * j);
    return v;
}

template <class T>
class SampleChunksTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, std::complex<float>>;
TYPED_TEST_SUITE(SampleChunksTest, SampleTypes);

}  // namespace

// Copies keep their samples across many chunks, of every size up to the longest placed, and
// empty ones; each stays valid while held, after the chunks' owner is gone.
TYPED_TEST(SampleChunksTest, CopiesMatchAndOutliveTheirOwner) {
    using T = TypeParam;
    const std::size_t longest = SampleChunks<T>::kMaxPlacedBytes / sizeof(T);
    const std::vector<std::size_t> sizes{0, 1, 3, 60, 61, 1000, longest - 1, longest, 7};
    std::vector<std::shared_ptr<Samples<T>>> held;
    std::vector<Samples<T>> expected;
    {
        SampleChunks<T> chunks;
        for (std::size_t round = 0; round < 40; ++round)
            for (std::size_t n : sizes) {
                expected.push_back(shapeNumber<T>(held.size(), n));
                auto copy = chunks.place(expected.back());
                ASSERT_NE(copy, nullptr) << n << " samples";
                EXPECT_NE(copy->get_allocator().room, nullptr);
                held.push_back(std::move(copy));
            }
    }
    for (std::size_t k = 0; k < held.size(); ++k) {
        ASSERT_EQ(*held[k], expected[k]) << "shape " << k;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(held[k]->data()) % 16, 0U);
    }
}

TYPED_TEST(SampleChunksTest, LongShapesAreNotPlaced) {
    using T = TypeParam;
    SampleChunks<T> chunks;
    const std::size_t n = SampleChunks<T>::kMaxPlacedBytes / sizeof(T) + 1;
    EXPECT_EQ(chunks.place(Samples<T>(n)), nullptr);
}

// A copy of a vector in a chunk is an ordinary vector that may grow; the chunk's vector does
// not change.
TEST(SampleChunks, ACopyOfAPlacedVectorIsOnTheHeap) {
    SampleChunks<float> chunks;
    const auto placed = chunks.place(Samples<float>{1.0f, 2.0f});
    Samples<float> copy = *placed;
    EXPECT_EQ(copy.get_allocator().room, nullptr);
    copy.resize(10000, 3.0f);
    EXPECT_EQ(*placed, (Samples<float>{1.0f, 2.0f}));
    EXPECT_EQ(copy[9999], 3.0f);
}

// What the index gives out is its chunk copy of the computed shape, and it outlives the index.
TEST(SampleChunks, ShapesOfAnIndexOutliveIt) {
    using Index = ShapeIndex<float>;
    std::vector<Index::Shape> held;
    {
        Index index;
        for (std::int64_t offset = 0; offset < 500; ++offset) {
            const EnvFeature key{std::make_shared<const std::vector<std::int64_t>>(1, 7), nullptr};
            const Index::Shape* entry = index.fill("Gaussian", offset, key, [offset] {
                return std::make_shared<Samples<float>>(shapeNumber<float>(offset, 60));
            });
            ASSERT_NE(entry, nullptr);
            EXPECT_NE((*entry)->get_allocator().room, nullptr);
            held.push_back(*entry);
        }
    }
    for (std::size_t k = 0; k < held.size(); ++k) ASSERT_EQ(*held[k], shapeNumber<float>(k, 60));
}

namespace {

std::size_t sixty() { return 60; }

const EnvFeature& unitKey() {
    static const EnvFeature key{std::make_shared<const std::vector<std::int64_t>>(1, 7), nullptr};
    return key;
}

ShapeIndex<float>::KeyView unitView() {
    return {unitKey().values.get(), nullptr, EnvFeature::hashOf(*unitKey().values)};
}

}  // namespace

// A miss whose shape has the length it was expected to have makes it in the shard's room, and
// the index keeps that vector itself; any other length is made on the heap and copied, and a
// vector of another length made meanwhile (a nested computation) leaves the room alone.
TEST(SampleChunks, AShapeOfTheExpectedLengthIsMadeInTheIndexsRoom) {
    ShapeIndex<float> index;
    const Samples<float>* made = nullptr;
    const auto* entry = index.fill(
        "Gaussian", 1, unitView(), [] { return unitKey(); },
        [&] {
            auto other = makeSampleVector<float>(5);  // not the shape: stays on the heap
            EXPECT_EQ(other->get_allocator().room, nullptr);
            auto v = makeSampleVector<float>(60);
            (*v)[59] = 2.5f;
            made = v.get();
            return v;
        },
        sixty);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get(), made);
    EXPECT_NE((*entry)->get_allocator().room, nullptr);
    EXPECT_EQ((**entry)[59], 2.5f);
    EXPECT_EQ((**entry)[0], 0.0f);

    const auto* longer = index.fill(
        "Gaussian", 2, unitView(), [] { return unitKey(); },
        [&] {
            auto v = makeSampleVector<float>(61);
            made = v.get();
            return v;
        },
        sixty);
    EXPECT_NE(longer->get(), made);  // copied into a chunk
    EXPECT_EQ((*longer)->size(), 61U);
    EXPECT_EQ(ShapeRoom<float>::offered(), nullptr);
}

// A failed computation leaves no room offered and its entry vacant for the next request.
TEST(SampleChunks, AFailedComputationLeavesNothingOffered) {
    ShapeIndex<float> index;
    const auto fail = []() -> ShapeIndex<float>::Shape { throw std::runtime_error("no"); };
    EXPECT_THROW(index.fill(
                     "Gaussian", 1, unitView(), [] { return unitKey(); }, fail, sixty),
                 std::runtime_error);
    EXPECT_EQ(ShapeRoom<float>::offered(), nullptr);
    const auto* entry = index.fill(
        "Gaussian", 1, unitView(), [] { return unitKey(); },
        [] { return makeSampleVector<float>(60); }, sixty);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)->size(), 60U);
}
