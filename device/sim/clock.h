// The clock that the simulator's timing model reads and waits on: an
// interface, so tests can run the model on a fake clock without waiting;
// the wait that sleeps through most of a long wait and spins the rest; and
// the steady clock that the library uses.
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

// How long before its deadline a wait stops sleeping and spins instead. A
// sleep ends late by the system's wake-up time. On Linux (measured with
// bench-sim-sleep-overshoot on the 2-core machine the tool is developed on)
// that is about 0.1 ms, under 0.6 ms in 99 of 100 sleeps when the machine is
// lightly loaded, and over 1 ms in one or two of 1,000 (as a spinning wait
// is, when the machine is busy). On Windows a sleep ends on the system
// timer's tick, 15.6 ms unless a program has raised it.
#ifdef _WIN32
inline constexpr std::chrono::nanoseconds kSpinBeforeDeadline = std::chrono::milliseconds(20);
#else
inline constexpr std::chrono::nanoseconds kSpinBeforeDeadline = std::chrono::milliseconds(2);
#endif

// A clock that waits by sleeping until kSpinBeforeDeadline before the
// deadline, then reading the clock until the deadline: a long wait leaves
// the processor to others, and every wait still ends as close to its
// deadline as the clock allows (a sleep alone would end it late).
class SleepThenSpinClock : public Clock {
public:
    void WaitUntil(std::chrono::nanoseconds deadline) noexcept final;

protected:
    // Sleeps until about `wakeUp` on the time of Now(); may end early or late.
    virtual void SleepUntil(std::chrono::nanoseconds wakeUp) noexcept = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public SleepThenSpinClock {
public:
    std::chrono::nanoseconds Now() noexcept override;

protected:
    void SleepUntil(std::chrono::nanoseconds wakeUp) noexcept override;
};

} // namespace korvan_sim
