#pragma once

#include "speedtest/run.h"
#include "speedtest/types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace speedtest {

// The state of one run, shared by the test frame and the catalogue's
// bodies and hooks. It lives in the run's frame for the run's length.
struct RunState {
    const TRunSettings &Settings;
    const TEventPump &Pump;
    RunClock &Clock;

    std::int64_t Frequency = 0; // ticks per second, read once per run
    std::int32_t Device = 0;    // the resolved device index

    // What two readings of the processor time add to the interval between
    // them by themselves, measured once per run (with RunOptions::cpuTime).
    std::chrono::nanoseconds cpuReadingOverhead{0};

    // Counter readings around a test's loop. Both are also 8-byte data
    // areas: the digital tests and the vendor write use their bytes.
    std::int64_t StartReading = 0;
    std::int64_t StopReading = 0;

    std::uint32_t Errors = 0; // OR of every status of the current test

    double *AdBuffer = nullptr;        // kAdValues values, static or heap
    std::uint16_t *FwBuffer = nullptr; // kFwElements values, heap
    std::uint32_t FwSize = 0;          // transfer size handed to the vendor read
    double Hz = 0.0;                   // frequency handed to the counter output

    std::uint16_t DacCounts = 0; // counts of the stepping DACDirect tests

    // With per-call timing: LoopCount + 1 counter readings, the start
    // reading and one after each pass.
    std::int64_t *PassReadings = nullptr;

    static constexpr std::size_t kAdValues = 16;
    static constexpr std::size_t kFwElements = 16;
};

} // namespace speedtest
