// The wait that sleeps, then spins, and the steady clock (clock.h).
#include "device/sim/clock.h"

#include <thread>

namespace korvan_sim {

void SleepThenSpinClock::WaitUntil(std::chrono::nanoseconds deadline) noexcept {
    for (std::chrono::nanoseconds now = Now(); now < deadline; now = Now()) {
        // Sleeps again if woken early; spins once close.
        if (deadline - now > kSpinBeforeDeadline) {
            SleepUntil(deadline - kSpinBeforeDeadline);
        }
    }
}

std::chrono::nanoseconds SteadyClock::Now() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::SleepUntil(std::chrono::nanoseconds wakeUp) noexcept {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(wakeUp)));
}

} // namespace korvan_sim
