#pragma once

#include "speedtest/types.h"

#include <cstdint>

namespace speedtest {

// Where a run takes its time from. Plain function pointers, so nothing is
// allocated or type-erased inside a timed interval; tests put their own in.
struct TRunClock {
    std::int64_t (*Frequency)() noexcept;   // ticks per second
    std::int64_t (*Reading)() noexcept;     // the counter now
    void (*PauseOneMillisecond)() noexcept; // the pause of the paused test
};

// The platform's high-resolution counter and pause.
TRunClock SystemClock();

// Performs one run: finds the single attached device, runs every enabled
// catalogue entry in order and writes its lines to the sink. Only the C3
// test calls pump. The division errors of AverageMs, and anything pump
// throws, leave the run to the caller; lines already added stay.
void RunSpeedTest(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump);
void RunSpeedTest(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump,
                  const TRunClock &clock);

} // namespace speedtest
