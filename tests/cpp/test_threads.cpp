#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Interrupt.hpp"
#include "decode/Decoder.hpp"
#include "decode/ParallelDecode.hpp"
#include "decode/WorkerThreads.hpp"
#include "envelopes/primitives/Gaussian.hpp"
#include "sampling/EnvFeature.hpp"
#include "sampling/WaveCache.hpp"
#include "serial/Reader.hpp"
#include "serial/Writer.hpp"
#include "transform/Align.hpp"
#include "transform/Split.hpp"

using namespace pulsewave;

namespace {

using Shape = std::shared_ptr<Samples<float>>;

// Builds a key of one feature without exact parameters, so calls with the same v give equal keys
// held in separate vectors.
EnvFeature key(std::int64_t v) {
    return {std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{v}),
            nullptr};
}

// fill() under the cache's lock from `threads` threads at once, all for the same key.
std::vector<const Shape*> fillTogether(WaveCache& wc, ShapeTable<float>& table, int threads,
                                       std::atomic<int>& computed) {
    std::vector<const Shape*> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            auto held = wc.lock();
            got[t] = wc.fill<float>(held, table, key(7), [&] {
                ++computed;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return std::make_shared<Samples<float>>(3, 1.5f);
            });
        });
    for (auto& th : pool) th.join();
    return got;
}

// A check that throws once it has been called: an interrupt as soon as the first poll
// after kInterruptInterval comes.
struct CountingStop {
    // Shared, because the check is copied into the scope: every copy must count into the integer
    // that the test reads afterwards.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    InterruptScope::Check check() const {
        return [calls = calls] {
            ++*calls;
            throw Interrupted();
        };
    }
};

// A long flat sum of shifted Gaussians: a graph large enough to take well over the interval.
EnvPtr bigSum(std::size_t copies) {
    std::vector<double> dt(copies);
    // Shifts of 0.37 are much smaller than the width of 2, so neighbouring pulses overlap. With
    // 400000 copies the last shift is 147999.63.
    for (std::size_t i = 0; i < copies; ++i) dt[i] = static_cast<double>(i) * 0.37;
    return align(std::make_shared<Gaussian>(0.0, 2.0, 1.0f), dt);
}

}  // namespace

TEST(WaveCacheFill, ConcurrentMissesComputeTheShapeOnce) {
    WaveCache wc(1.0);
    ShapeTable<float> table;
    std::atomic<int> computed{0};
    const auto got = fillTogether(wc, table, 8, computed);
    EXPECT_EQ(computed.load(), 1);
    for (const Shape* entry : got) {
        ASSERT_EQ(entry, got[0]);
        EXPECT_EQ(**entry, Samples<float>(3, 1.5f));
    }
    EXPECT_EQ(table.size(), 1u);
}

TEST(WaveCacheFill, FailedComputationLeavesNoEntryAndWaitersRetry) {
    WaveCache wc(1.0);
    ShapeTable<float> table;
    {
        // This block ends the lock's life before fillTogether() runs. Its threads take the same
        // lock, and this thread would wait in join() while still holding it.
        auto held = wc.lock();
        EXPECT_THROW(wc.fill<float>(held, table, key(7), []() -> Shape { throw Interrupted(); }),
                     Interrupted);
        // The caller's lock must be held again even when fill() leaves by an exception, since the
        // caller goes on relying on it.
        EXPECT_TRUE(held.owns_lock());
    }
    EXPECT_TRUE(table.empty());
    std::atomic<int> computed{0};
    fillTogether(wc, table, 4, computed);
    EXPECT_EQ(computed.load(), 1);
}

TEST(Interrupt, PollingWithoutScopeNeverStops) {
    for (int i = 0; i < 100000; ++i) pollInterrupt(1000);
}

TEST(Interrupt, ScopesNestAndRestore) {
    int outer = 0;
    {
        const InterruptScope a([&] { ++outer; });
        {
            const InterruptScope b([] { throw Interrupted(); });
            // Calling current() directly skips the polling interval. The inner check must hide the
            // outer one, whose count is therefore still 0 here and becomes 1 only after the inner
            // scope ends.
            EXPECT_THROW(InterruptScope::current()(), Interrupted);
        }
        InterruptScope::current()();
        EXPECT_EQ(outer, 1);
    }
    EXPECT_FALSE(InterruptScope::current());
}

// Each long walk polls: a check that throws stops it, and the graph stays usable.
TEST(Interrupt, LongWalksPollTheCheck) {
    const EnvPtr sum = bigSum(400000);
    // Serialized before any scope exists, so it cannot be interrupted; it feeds the read walk and
    // the comparison at the end.
    const std::string bytes = serialize(*sum);
    // Two blocks that both hold every piece: the pulses overlap, so no edge may fall among them.
    std::vector<double> starts{-10.0, -10.0};
    std::vector<double> ends{200000.0, 200000.0};
    const std::vector<std::pair<const char*, std::function<void()>>> walks{
        {"read", [&] { deserialize(bytes); }},
        {"write", [&] { serialize(*sum); }},
        {"repr", [&] { (void)sum->repr(); }},
        {"split", [&] { split(sum, starts, ends); }},
        {"align", [&] { align(sum, {0.0, 1.0}); }},
        {"decode",
         [&] {
             // A new cache for each pass, so no shape kept from an earlier pass shortens the walk.
             WaveCache wc(1.0);
             decodeSamples(sum, wc);
         }},
    };
    for (const auto& [name, walk] : walks) {
        CountingStop stop;
        {
            // The scope ends with this block, so the final deserialize() and repr() run without a
            // check that throws.
            const InterruptScope scope(stop.check());
            // Long enough that the interval passes before the walk ends.
            const auto begin = std::chrono::steady_clock::now();
            bool stopped = false;
            // One pass may finish before the interval is over, so the walk is repeated. The limit
            // of five seconds turns a walk that never polls into a failed expectation instead of
            // an endless loop.
            while (!stopped && std::chrono::steady_clock::now() - begin < std::chrono::seconds(5)) {
                try {
                    walk();
                } catch (const Interrupted&) {
                    stopped = true;
                }
            }
            EXPECT_TRUE(stopped) << name;
        }
        // Exactly one call means the first throw left the walk at once and nothing caught it and
        // polled on.
        EXPECT_EQ(*stop.calls, 1) << name;
    }
    EXPECT_EQ(deserialize(bytes)->repr(), sum->repr());
}

using RunWork = void (*)(std::size_t, std::size_t, const std::function<void(std::size_t)>&);

class WorkerThreadsRun : public ::testing::TestWithParam<RunWork> {};

TEST_P(WorkerThreadsRun, CallersCheckStopsEveryWorker) {
    std::atomic<int> finished{0};
    // The exception type differs from Interrupted, so the test also shows that the check's own
    // exception reaches the caller.
    const InterruptScope scope([] { throw std::invalid_argument("stop"); });
    EXPECT_THROW(GetParam()(3, 1 << 20,
                            [&](std::size_t) {
                                // Only an exception from the poll leaves this loop. If one worker
                                // missed the stop, the run would not return, and finished must
                                // stay 0.
                                for (;;) pollInterrupt(kWorkBetweenClockReads);
                                ++finished;
                            }),
                 std::invalid_argument);
    EXPECT_EQ(finished.load(), 0);
}

TEST_P(WorkerThreadsRun, FirstErrorInThreadOrder) {
    try {
        GetParam()(3, 1 << 20, [](std::size_t i) {
            // Workers 1 and 2 both throw and either may do so first in time; the one with the
            // lower index must still be reported. Worker 0 ends normally.
            if (i > 0) throw std::out_of_range("worker " + std::to_string(i));
        });
        // FAIL() normally records the failure and returns from the test without throwing, so the
        // handler below does not take it for the expected error.
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "worker 1");
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, WorkerThreadsRun,
                         ::testing::Values(&runOnThreads, &runHereAndOnThreads),
                         [](const ::testing::TestParamInfo<RunWork>& info) {
                             // Gives the two instances readable names, as a function pointer has
                             // no name of its own to print.
                             return info.param == &runOnThreads ? "AllOnThreads" : "CallerToo";
                         });

TEST(WorkerThreads, FirstWorkRunsOnTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> ran(3);
    // Each piece of work writes only its own slot, and the slots are read after the call has
    // returned.
    runHereAndOnThreads(3, 1 << 20, [&](std::size_t i) { ran[i] = std::this_thread::get_id(); });
    EXPECT_EQ(ran[0], caller);
    EXPECT_NE(ran[1], caller);
    EXPECT_NE(ran[2], caller);
    EXPECT_NE(ran[1], ran[2]);
}

TEST(ParallelDecode, FirstFailingEnvelopeWins) {
    WaveCache wc(1.0);
    const EnvPtr g = std::make_shared<Gaussian>(0.0, 4.0, 1.0f);
    const std::vector<EnvPtr> envs{g, g, g, g};
    // Windows 1 and 3 fail with different messages; 1's comes out, on any thread count.
    const std::vector<DecodeWindow> windows{
        {-5.0, 5.0}, {100.0, 200.0}, {-5.0, 5.0}, {-200.0, -100.0}};
    // With several threads window 3 may fail before window 1 does, so the result must follow the
    // order of the envelopes and not that of time.
    for (std::size_t threads : {1u, 2u, 4u}) {
        try {
            decodeMany(envs, wc, windows, threads);
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            // This is the message for window 1, which starts at 100, after the pulse has ended.
            EXPECT_STREQ(e.what(), "Input start > env.end()!");
        }
    }
}
