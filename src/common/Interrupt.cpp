#include "common/Interrupt.hpp"

#include <utility>

namespace pulsewave {

namespace detail {

// Per thread: each thread polls the check its own caller installed.
InterruptState& interruptState() {
    thread_local InterruptState state;
    return state;
}

void pollSlow(InterruptState& s) {
    s.work = 0;
    if (s.check == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - s.lastCheck < kInterruptInterval) return;
    s.lastCheck = now;
    (*s.check)();
}

}  // namespace detail

// Scopes nest on the stack, so the outer check outlives the inner scope.
InterruptScope::InterruptScope(Check check)
    : own(std::move(check)), outer(detail::interruptState().check) {
    detail::InterruptState& s = detail::interruptState();
    s.check = own ? &own : nullptr;
    s.lastCheck = std::chrono::steady_clock::now();
}

InterruptScope::~InterruptScope() { detail::interruptState().check = outer; }

InterruptScope::Check InterruptScope::current() {
    const InterruptScope::Check* check = detail::interruptState().check;
    return check ? *check : Check{};
}

}  // namespace pulsewave
