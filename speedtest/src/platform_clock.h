#pragma once

#include "platform/counter.h"
#include "platform/cpu_time.h"
#include "platform/pause.h"
#include "speedtest/run.h"

namespace speedtest {

// The platform's counter, pause and processor time: the clock of every run
// but the tests'. Final, so a loop that knows it has this clock reads the
// counter with a direct call.
class PlatformClock final : public RunClock {
public:
    std::int64_t Frequency() noexcept override { return platform::CounterFrequency(); }
    std::int64_t Reading() noexcept override { return platform::CounterReading(); }
    void PauseOneMillisecond() noexcept override { platform::PauseOneMillisecond(); }
    std::chrono::nanoseconds ProcessCpuTime() noexcept override {
        return platform::ProcessCpuTime();
    }
};

} // namespace speedtest
