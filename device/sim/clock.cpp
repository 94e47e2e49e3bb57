// The steady clock (clock.h).
#include "device/sim/clock.h"

namespace korvan_sim {

std::chrono::nanoseconds SteadyClock::Now() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::WaitUntil(std::chrono::nanoseconds deadline) noexcept {
    while (Now() < deadline) {
        // Spin: a sleep would end a scheduler tick late.
    }
}

} // namespace korvan_sim
