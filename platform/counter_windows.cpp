#include "counter.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

std::int64_t CounterFrequency() noexcept {
    // Fixed at boot; the call cannot fail on any Windows since XP.
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

std::int64_t CounterReading() noexcept {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

} // namespace platform
