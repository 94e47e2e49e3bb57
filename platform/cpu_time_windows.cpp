/*
 * Sums the kernel and user times that Windows reports for the process, each converted to
 * nanoseconds.
 */
#include "cpu_time.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

namespace {

// A FILETIME duration counts 100-nanosecond units.
std::chrono::nanoseconds Duration(const FILETIME &time) {
    // Widened before the shift: a high half of 1 and a low half of 0 give 4294967296 units.
    const auto units =
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
    return std::chrono::nanoseconds(static_cast<long long>(units) * 100);
}

} // namespace

std::chrono::nanoseconds ProcessCpuTime() noexcept {
    FILETIME creation{}, exit{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    return Duration(kernel) + Duration(user);
}

} // namespace platform
