#include "speedtest/run.h"

#include "device/korvan.h"
#include "platform/counter.h"
#include "platform/pause.h"
#include "run_state.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"

#include <array>
#include <memory>
#include <string>

namespace speedtest {

namespace {

constexpr std::int32_t kHighestDeviceIndex = 31;

class PlatformClock final : public RunClock {
public:
    std::int64_t Frequency() noexcept override { return platform::CounterFrequency(); }
    std::int64_t Reading() noexcept override { return platform::CounterReading(); }
    void PauseOneMillisecond() noexcept override { platform::PauseOneMillisecond(); }
};

// Runs the entry's passes between the two readings. Nothing else may run
// in here: no text, no allocation. Returns false when a pass ended the
// whole run.
bool TimePasses(const TSpeedTestDef &test, RunState &state) {
    const std::uint16_t loopCount = state.Settings.LoopCount;
    const PassLoop passes = test.Passes;
    state.StartReading = state.Clock.Reading();
    if (!passes(state, loopCount)) {
        return false;
    }
    state.StopReading = state.Clock.Reading();
    return true;
}

void RunHook(Hook hook, RunState &state) {
    if (hook != nullptr) {
        hook(state);
    }
}

// One catalogue entry from its Starting line to its closing empty line.
// Returns false when the entry ended the whole run.
bool RunTestFrame(const TSpeedTestDef &test, RunState &state, TResultSink &sink,
                  RunResult &result) {
    const std::string loops = std::to_string(state.Settings.LoopCount);
    sink.AddLine("Starting " + loops + std::string(test.StartSuffix));
    RunHook(test.SetUp, state);
    if (!TimePasses(test, state)) {
        return false;
    }
    RunHook(test.AfterStop, state);
    const long double average =
        AverageMs(state.StartReading, state.StopReading, state.Frequency, state.Settings.LoopCount);
    sink.AddLine("Time taken for " + loops + std::string(test.ResultLabel) +
                 FormatAverage(average) + "ms per transaction (average)");
    sink.AddLine("errors: " + std::to_string(state.Errors));
    result.tests.push_back({test.Id, state.Settings.LoopCount, average, state.Errors});
    RunHook(test.AfterReport, state);
    sink.AddLine("");
    return true;
}

} // namespace

RunClock &SystemClock() {
    static PlatformClock clock;
    return clock;
}

void RunSpeedTest(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump) {
    PerformRun(settings, sink, pump);
}

RunResult PerformRun(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump,
                     RunClock &clock) {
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

    for (std::int32_t index = 0; index <= kHighestDeviceIndex; ++index) {
        KORVAN_CloseDevice(index);
    }
    GetDevices();
    state.Device = ResolveDeviceIndex(ONLY_DEVICE);
    if (state.Device == NO_DEVICE) {
        sink.AddLine("no hardware found, or more than one device found");
        result.end = RunEnd::noSingleDevice;
        return result;
    }

    if (settings.CsaMode == TCsaMode::csaGlobal) {
        ADC_CSA_InitFastScanV(state.Device);
    }
    for (const TSpeedTestDef &test : SpeedTestCatalogue()) {
        state.Errors = 0;
        state.DacCounts = 0;
        if (settings.IsEnabled(test.Id) && !RunTestFrame(test, state, sink, result)) {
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
