#pragma once

#include <cstdint>

// The high-resolution counter that every timing in the tool is read from.
namespace platform {

// Ticks per second of the counter; constant while the system runs.
std::int64_t CounterFrequency() noexcept;

// The counter's current reading in ticks; it never goes backwards.
std::int64_t CounterReading() noexcept;

} // namespace platform
