/*
 * Reads the system's monotonic clock as one count of nanoseconds, which is why the frequency is a
 * constant billion per second.
 */
#include "counter.h"

#include <time.h>

namespace platform {

namespace {
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
}

std::int64_t CounterFrequency() noexcept {
    return kNanosecondsPerSecond;
}

std::int64_t CounterReading() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

} // namespace platform
