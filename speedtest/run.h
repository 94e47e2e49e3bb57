#pragma once

#include "speedtest/pass_times.h"
#include "speedtest/types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace speedtest {

// How a run ended.
enum class RunEnd {
    completed,           // it wrote "Testing complete"
    noSingleDevice,      // no device, or more than one, was resolved
    stoppedByFailedRead, // the C3 test's read failed
};

struct TestResult;

// What a run does beyond what the window's button does. The defaults add
// nothing: the run and its lines are the window's.
struct RunOptions {
    // Passes of each test's body after its set-up, before its start
    // reading; their statuses count in its errors.
    std::uint16_t warmupPasses = 0;
    // Each timed pass also reads the counter; the per-call line follows
    // the "errors: " line.
    bool perCall = false;
    // The device index to resolve instead of ONLY_DEVICE.
    std::optional<std::int32_t> device;
    // The process's processor time read around each timed loop, next to
    // its counter readings and outside them, less what the readings of
    // processor time add by themselves (measured once per run).
    bool cpuTime = false;
    // The order in which the enabled tests run; empty: catalogue order, as
    // the window runs them. Each listed test runs once, where it is
    // enabled; an enabled test that is not listed does not run.
    std::vector<TSpeedTestId> order{};
    // Called with each test's result after its lines, before the next test
    // starts: between tests, never inside a timed loop. Whatever it takes
    // from the result must be copied; anything it throws ends the run and
    // leaves PerformRun to its caller, as the pump's exceptions do.
    std::function<void(const TestResult &)> afterTest{};
};

// What one test that wrote its result line measured.
struct TestResult {
    TSpeedTestId id;
    std::uint16_t loopCount = 0;
    long double averageMs = 0;            // the figure of the result line, unrounded
    std::uint32_t errors = 0;             // the "errors: " value
    std::vector<double> passMs{};         // with perCall: each timed pass, in order
    std::optional<PassSpread> perCall{};  // with perCall: the per-call line's exact figures
    std::optional<double> cpuMsPerPass{}; // with cpuTime: processor time over the loop / loopCount
    // The counter at the loop's start reading and its ticks per second:
    // the passes of every test and run on one time line. With perCall, pass
    // n starts at the start reading plus the times of the passes before it.
    std::int64_t startReading = 0;
    std::int64_t frequency = 0;
};

// Where a run stopped on a failed read.
struct RunStop {
    TSpeedTestId test;
    std::uint32_t status = 0; // the failed read's status
    bool inWarmUp = false;    // in the warm-up passes, before the timed loop
};

// What a run did, beside its lines.
struct RunResult {
    RunEnd end = RunEnd::completed;
    std::vector<TestResult> tests; // in run order
    std::optional<RunStop> stop{}; // with stoppedByFailedRead
};

// Where a run takes its time from: the counter, its frequency and the pause
// of the paused test. The same seam as the simulated device's clock, a small
// abstract class; tests put in their own. A reading costs one indirect call,
// as a function pointer would; only the return from the start reading and
// the call of the stop reading fall inside the timed interval. Inside it,
// the paused test pauses through this class and the C3 test calls the pump
// through its std::function: both are part of what those tests time.
class RunClock {
public:
    RunClock() = default;
    RunClock(const RunClock &) = delete;
    RunClock &operator=(const RunClock &) = delete;
    virtual ~RunClock() = default;

    virtual std::int64_t Frequency() noexcept = 0; // ticks per second
    virtual std::int64_t Reading() noexcept = 0;   // the counter now
    virtual void PauseOneMillisecond() noexcept = 0;
    // The processor time the process has used so far.
    virtual std::chrono::nanoseconds ProcessCpuTime() noexcept = 0;
};

// The platform's high-resolution counter and pause.
RunClock &SystemClock();

// Performs one run: finds the single attached device, runs every enabled
// catalogue entry in order and writes its lines to the sink. Only the C3
// test calls pump. The division errors of AverageMs, and anything pump
// throws, leave the run to the caller; lines already added stay.
void RunSpeedTest(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump);

// Closes device indices 0 to 31, as each run begins by doing. Between runs
// on two device libraries, the library of the run that ended lets go of
// every device it may hold open before the other takes over.
void CloseEveryDevice();

// The same run, with what RunOptions add, which also tells how it ended
// and what each test measured.
RunResult PerformRun(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump,
                     const RunOptions &options = {}, RunClock &clock = SystemClock());

} // namespace speedtest
