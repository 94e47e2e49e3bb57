#pragma once

#include <chrono>

// The processor time that the process has used, for figures that set a
// call's processor cost beside its wall-clock time.
namespace platform {

// User and system time of every thread of the process so far.
std::chrono::nanoseconds ProcessCpuTime() noexcept;

} // namespace platform
