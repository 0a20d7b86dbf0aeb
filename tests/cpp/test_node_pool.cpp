#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "common/NodePool.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/primitives/Gaussian.hpp"

using namespace pulsewave;

namespace {

// Runs `body` on a thread of its own, whose pool starts empty.
template <class Body>
void onFreshThread(Body body) {
    std::thread t(body);
    t.join();
}

std::shared_ptr<Gaussian> gaussian() { return std::make_shared<Gaussian>(0.0, 4.0, 1.0f); }

bool poolOn() {
    bool on = false;
    onFreshThread([&on] {
        makeNode<EnvShift>(gaussian(), 1.0).reset();
        on = nodePool::keptBlocks() == 1;
    });
    return on;
}

}  // namespace

TEST(NodePool, FreedBlockServesTheNextNodeOfItsSize) {
    if (!poolOn()) GTEST_SKIP() << "the pool is off in this build";
    onFreshThread([] {
        auto first = makeNode<EnvShift>(gaussian(), 1.0);
        const void* where = first.get();
        first.reset();
        const auto second = makeNode<EnvShift>(gaussian(), 2.0);
        EXPECT_EQ(second.get(), where);
        EXPECT_EQ(second->dt, 2.0);
        EXPECT_EQ(second->shared_from_this(), second);
    });
}

TEST(NodePool, KeepsAtMostItsBoundPerClass) {
    if (!poolOn()) GTEST_SKIP() << "the pool is off in this build";
    onFreshThread([] {
        const std::size_t bound = nodePool::kKeptBytes / nodePool::kGranule;  // smallest class
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < 2 * bound; ++i) blocks.push_back(nodePool::take(8));
        for (void* b : blocks) nodePool::give(b, 8);
        EXPECT_EQ(nodePool::keptBlocks(), bound);
        // Beyond the classes, blocks come from new and go back to it.
        nodePool::give(nodePool::take(4096), 4096);
        EXPECT_EQ(nodePool::keptBlocks(), bound);
    });
}

// Nodes cross threads: made on one, freed on another, either thread ending first.
TEST(NodePool, NodesOutliveTheThreadThatMadeThem) {
    std::vector<EnvPtr> made;
    onFreshThread([&made] {
        const auto g = gaussian();
        for (int i = 0; i < 1000; ++i) made.push_back(makeNode<EnvShift>(g, i * 1.0));
    });
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(static_cast<const EnvShift&>(*made[i]).dt, i * 1.0);
    onFreshThread([&made] { made.clear(); });  // kept by that thread, freed as it ends
    EXPECT_TRUE(made.empty());
}
