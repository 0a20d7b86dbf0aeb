#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/Interrupt.hpp"

using namespace pulsewave;

// A scope's interval starts at its first poll, which never runs the check: a new scope does
// not take an earlier scope's time as its start. Once an interval has passed, the next poll
// runs it. (Only what a stalled thread cannot change is asserted.)
TEST(InterruptScope, FirstPollStartsTheIntervalAndTheNextOneAfterItChecks) {
    const auto longer = kInterruptInterval + std::chrono::milliseconds(5);
    int checks = 0;
    {
        const InterruptScope earlier([] {});
        pollInterrupt(kWorkBetweenClockReads);
        std::this_thread::sleep_for(longer);
    }
    const InterruptScope scope([&checks] { ++checks; });
    pollInterrupt(kWorkBetweenClockReads);
    EXPECT_EQ(checks, 0);
    std::this_thread::sleep_for(longer);
    pollInterrupt(kWorkBetweenClockReads);
    EXPECT_EQ(checks, 1);
}
