/*
 * Joins the seconds and nanoseconds of the process's CPU clock into one duration.
 */
#include "cpu_time.h"

#include <time.h>

namespace platform {

std::chrono::nanoseconds ProcessCpuTime() noexcept {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

} // namespace platform
