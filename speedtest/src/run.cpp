#include "speedtest/run.h"

#include "device/korvan.h"
#include "platform_clock.h"
#include "run_state.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace speedtest {

namespace {

constexpr std::int32_t kHighestDeviceIndex = 31;

// The processor time over a test's loop, where it is read.
struct CpuInterval {
    std::chrono::nanoseconds before{0};
    std::chrono::nanoseconds after{0};
};

// Runs the entry's passes between the two readings. Nothing else may run
// in here: no text, no allocation. The processor time, when asked for, is
// read right outside the two counter readings, with nothing between.
// Returns false when a pass ended the whole run.
bool TimePasses(const TSpeedTestDef &test, RunState &state, bool perCall,
                std::optional<CpuInterval> &cpu) {
    const std::uint16_t loopCount = state.Settings.LoopCount;
    const PassLoop passes = !perCall                         ? test.Passes
                            : &state.Clock == &SystemClock() ? test.PassesReadingPlatformCounter
                                                             : test.PassesReadingEach;
    if (cpu) {
        cpu->before = state.Clock.ProcessCpuTime();
    }
    state.StartReading = state.Clock.Reading();
    if (!passes(state, loopCount)) {
        return false;
    }
    state.StopReading = state.Clock.Reading();
    if (cpu) {
        cpu->after = state.Clock.ProcessCpuTime();
    }
    return true;
}

std::chrono::nanoseconds TicksToNanoseconds(std::int64_t ticks, std::int64_t frequency) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(
        static_cast<long double>(ticks) * 1e9L / static_cast<long double>(frequency)));
}

// A reading of the processor time is a system call on Linux (about 1.5 us
// on a virtual machine), against tens of nanoseconds for a counter
// reading, and part of each of the two readings falls into the interval
// between them. What they add is the least excess of processor over wall
// time of an empty interval bracketed as the timed loops are, over a few
// tries; never below 0 (a coarse processor clock can show less).
std::chrono::nanoseconds MeasureCpuReadingOverhead(RunClock &clock, std::int64_t frequency) {
    constexpr int kTries = 16;
    auto least = std::chrono::nanoseconds::max();
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const auto cpuBefore = clock.ProcessCpuTime();
        const std::int64_t start = clock.Reading();
        const std::int64_t stop = clock.Reading();
        const auto cpuAfter = clock.ProcessCpuTime();
        least = std::min(least, cpuAfter - cpuBefore - TicksToNanoseconds(stop - start, frequency));
    }
    return std::max(least, std::chrono::nanoseconds{0});
}

// Warm-up passes; the stepping tests' counts then start again at 1, so the
// timed passes step as they do without a warm-up.
bool WarmUp(const TSpeedTestDef &test, RunState &state, std::uint16_t passes) {
    if (passes == 0) {
        return true;
    }
    if (!test.Passes(state, passes)) {
        return false;
    }
    state.DacCounts = 0;
    return true;
}

void RunHook(Hook hook, RunState &state) {
    if (hook != nullptr) {
        hook(state);
    }
}

// Each pass's time from the readings around it, in milliseconds, and the
// figures of the per-call line, exact. readings[0] is the start reading.
void MeasurePasses(const std::vector<std::int64_t> &readings, std::int64_t frequency,
                   TestResult &measured) {
    measured.passMs.reserve(readings.size() - 1);
    for (std::size_t pass = 1; pass < readings.size(); ++pass) {
        const long double seconds = static_cast<long double>(readings[pass] - readings[pass - 1]) /
                                    static_cast<long double>(frequency);
        measured.passMs.push_back(static_cast<double>(seconds * 1000.0L));
    }
    measured.perCall = ExactSpread(measured.passMs);
}

// One catalogue entry from its Starting line to its closing empty line.
// Returns false when the entry ended the whole run.
bool RunTestFrame(const TSpeedTestDef &test, RunState &state, TResultSink &sink,
                  const RunOptions &options, RunResult &result) {
    const std::uint16_t loopCount = state.Settings.LoopCount;
    const std::string loops = std::to_string(loopCount);
    sink.AddLine("Starting " + loops + std::string(test.StartSuffix));
    std::vector<std::int64_t> passReadings(options.perCall ? loopCount + 1U : 0U);
    state.PassReadings = passReadings.data();
    RunHook(test.SetUp, state);
    if (!WarmUp(test, state, options.warmupPasses)) {
        result.stop = RunStop{test.Id, state.Errors, true};
        return false;
    }
    std::optional<CpuInterval> cpu;
    if (options.cpuTime) {
        cpu.emplace();
    }
    if (!TimePasses(test, state, options.perCall, cpu)) {
        result.stop = RunStop{test.Id, state.Errors, false};
        return false;
    }
    RunHook(test.AfterStop, state);

    TestResult measured{.id = test.Id,
                        .loopCount = loopCount,
                        .startReading = state.StartReading,
                        .frequency = state.Frequency};
    measured.averageMs =
        AverageMs(state.StartReading, state.StopReading, state.Frequency, loopCount);
    measured.errors = state.Errors;
    sink.AddLine("Time taken for " + loops + std::string(test.ResultLabel) +
                 FormatAverage(measured.averageMs) + "ms per transaction (average)");
    sink.AddLine("errors: " + std::to_string(state.Errors));
    if (options.perCall) {
        passReadings.front() = state.StartReading;
        MeasurePasses(passReadings, state.Frequency, measured);
        sink.AddLine(PerCallLine(*measured.perCall));
    }
    if (cpu) {
        const auto used = std::max(cpu->after - cpu->before - state.cpuReadingOverhead,
                                   std::chrono::nanoseconds{0});
        measured.cpuMsPerPass = std::chrono::duration<double, std::milli>(used).count() / loopCount;
    }
    result.tests.push_back(std::move(measured));
    RunHook(test.AfterReport, state);
    sink.AddLine("");
    if (options.afterTest) {
        options.afterTest(result.tests.back());
    }
    return true;
}

// The catalogue entries in the order the run takes them.
std::vector<const TSpeedTestDef *> EntriesInRunOrder(const std::vector<TSpeedTestId> &order) {
    const std::span<const TSpeedTestDef> catalogue = SpeedTestCatalogue();
    std::vector<const TSpeedTestDef *> entries;
    if (order.empty()) {
        for (const TSpeedTestDef &entry : catalogue) {
            entries.push_back(&entry);
        }
        return entries;
    }
    std::array<bool, kSpeedTestCount> taken{};
    for (const TSpeedTestId id : order) {
        if (!std::exchange(taken.at(IndexOf(id)), true)) {
            entries.push_back(&catalogue[IndexOf(id)]);
        }
    }
    return entries;
}

} // namespace

RunClock &SystemClock() {
    static PlatformClock clock;
    return clock;
}

void RunSpeedTest(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump) {
    PerformRun(settings, sink, pump);
}

void CloseEveryDevice() {
    for (std::int32_t index = 0; index <= kHighestDeviceIndex; ++index) {
        KORVAN_CloseDevice(index);
    }
}

RunResult PerformRun(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump,
                     const RunOptions &options, RunClock &clock) {
    RunResult result;
    RunState state{settings, pump, clock};
    state.Frequency = clock.Frequency();

    // Both analog-input storages exist in every run; the settings pick one.
    std::array<double, RunState::kAdValues> frameAdBuffer{};
    const auto heapAdBuffer = std::make_unique<double[]>(RunState::kAdValues);
    const auto fwBuffer = std::make_unique<std::uint16_t[]>(RunState::kFwElements);
    state.AdBuffer = settings.AdBufferKind == TAdBufferKind::abStatic ? frameAdBuffer.data()
                                                                      : heapAdBuffer.get();
    state.FwBuffer = fwBuffer.get();

    sink.AddLine("");
    sink.AddLine("********************************");

    CloseEveryDevice();
    GetDevices();
    state.Device = ResolveDeviceIndex(options.device.value_or(ONLY_DEVICE));
    if (state.Device == NO_DEVICE) {
        sink.AddLine("no hardware found, or more than one device found");
        result.end = RunEnd::noSingleDevice;
        return result;
    }

    if (options.cpuTime) {
        state.cpuReadingOverhead = MeasureCpuReadingOverhead(clock, state.Frequency);
    }
    if (settings.CsaMode == TCsaMode::csaGlobal) {
        ADC_CSA_InitFastScanV(state.Device);
    }
    for (const TSpeedTestDef *test : EntriesInRunOrder(options.order)) {
        state.Errors = 0;
        state.DacCounts = 0;
        if (settings.IsEnabled(test->Id) && !RunTestFrame(*test, state, sink, options, result)) {
            result.end = RunEnd::stoppedByFailedRead;
            return result;
        }
    }
    if (settings.CsaMode == TCsaMode::csaGlobal) {
        ADC_CSA_ResetFastScanV(state.Device);
    }

    sink.AddLine("");
    sink.AddLine("Testing complete");
    return result;
}

} // namespace speedtest
