// The clock that the simulator's timing model reads and waits on: an
// interface, so tests can run the model on a fake clock without waiting,
// and the steady clock that the library uses.
#pragma once

#include <chrono>

namespace korvan_sim {

// The monotonic clock that the timing model reads and waits on. Injectable,
// so tests can check the model without waiting.
class Clock {
public:
    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    virtual ~Clock() = default;

    // The current time since an arbitrary fixed point; never goes backwards.
    virtual std::chrono::nanoseconds Now() noexcept = 0;

    // Returns once Now() has reached `deadline`.
    virtual void WaitUntil(std::chrono::nanoseconds deadline) noexcept = 0;
};

// std::chrono::steady_clock; waits by spinning on it (no sleep), so a wait
// ends as close to its deadline as the clock allows.
class SteadyClock final : public Clock {
public:
    std::chrono::nanoseconds Now() noexcept override;
    void WaitUntil(std::chrono::nanoseconds deadline) noexcept override;
};

} // namespace korvan_sim
