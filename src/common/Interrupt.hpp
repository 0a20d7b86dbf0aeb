#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace pulsewave {

// Thrown by a check that stops work without an error of its own (a sibling thread failed).
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("Interrupted.") {}
};

// The check a long operation makes between chunks of work on this thread: it throws to stop
// the operation. The caller installs it for the scope of the call; the previous one comes
// back afterwards. Without a scope, polling costs a counter and never stops anything.
class InterruptScope {
public:
    using Check = std::function<void()>;

    explicit InterruptScope(Check check);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // The check installed on this thread, or an empty one.
    static Check current();

private:
    Check own;
    const Check* outer;
};

// Time between two calls of the check while work goes on.
inline constexpr std::chrono::milliseconds kInterruptInterval{20};
// Work units (samples, nodes, characters) between two looks at the clock.
inline constexpr std::size_t kWorkBetweenClockReads = 8192;

// Kernels that compute one long shape poll once per kPollMask + 1 samples.
inline constexpr std::uint64_t kPollMask = 0xFFFF;

namespace detail {
struct InterruptState {
    const InterruptScope::Check* check = nullptr;
    std::size_t work = 0;
    std::chrono::steady_clock::time_point lastCheck{};
};
InterruptState& interruptState();
void pollSlow(InterruptState& s);
}  // namespace detail

// Counts `work` units done since the last call; every kInterruptInterval calls the check.
inline void pollInterrupt(std::size_t work = 1) {
    detail::InterruptState& s = detail::interruptState();
    s.work += work;
    if (s.work >= kWorkBetweenClockReads) detail::pollSlow(s);
}

// pollInterrupt for loops of many small steps: counts their work locally and polls once it
// makes a clock read's worth, sparing the thread-local lookup on every step.
class PollEvery {
public:
    void operator()(std::size_t work) {
        pending += work;
        if (pending < kWorkBetweenClockReads) return;
        pollInterrupt(pending);
        pending = 0;
    }

private:
    std::size_t pending = 0;
};

}  // namespace pulsewave
