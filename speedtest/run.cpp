/*
 * Performs one speed-test run against a single device and writes its report line by line to the
 * sink. RunSpeedTest builds the shared run state, closes and re-enumerates devices, resolves one,
 * then walks the catalogue. For each enabled test, RunTestFrame places the entry's hooks and text
 * output around TimeBody, which takes the two counter readings. A false result from a pass loop
 * travels back through both helpers and ends the run without the closing lines.
 */
#include "speedtest/run.h"

#include "device/korvan.h"
#include "platform/counter.h"
#include "platform/pause.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"
#include "speedtest/run_state.h"

#include <array>
#include <memory>
#include <string>

namespace speedtest {

namespace {

constexpr std::int32_t kHighestDeviceIndex = 31;

// Runs Body LoopCount times between the two readings. Nothing else may
// run in here: no text, no allocation. Returns false when a body ended
// the whole run.
bool TimeBody(const TSpeedTestDef &test, TRunState &state) {
    // Both values are copied to locals first, so these loads stay outside the timed interval.
    const std::uint16_t loopCount = state.Settings.LoopCount;
    const TPasses passes = test.Passes;
    state.StartReading = state.Clock.Reading();
    if (!passes(state, loopCount)) {
        return false;
    }
    // Overwrites whatever a body left here: the DIO_ReadAll body uses this field as its data area.
    state.StopReading = state.Clock.Reading();
    return true;
}

void RunHook(THook hook, TRunState &state) {
    if (hook != nullptr) {
        hook(state);
    }
}

// One catalogue entry from its Starting line to its closing empty line.
// Returns false when the entry ended the whole run.
bool RunTestFrame(const TSpeedTestDef &test, TRunState &state, TResultSink &sink) {
    const std::string loops = std::to_string(state.Settings.LoopCount);
    sink.AddLine("Starting " + loops + std::string(test.StartSuffix));
    RunHook(test.SetUp, state);
    if (!TimeBody(test, state)) {
        return false;
    }
    RunHook(test.AfterStop, state);
    // Throws when the loop count or frequency is zero. With readings 1000 and 6000, 1000000 ticks
    // per second and 10 loops, 5 ms in total gives 0.5 ms.
    const long double average =
        AverageMs(state.StartReading, state.StopReading, state.Frequency, state.Settings.LoopCount);
    sink.AddLine("Time taken for " + loops + std::string(test.ResultLabel) +
                 FormatAverage(average) + "ms per transaction (average)");
    sink.AddLine("errors: " + std::to_string(state.Errors));
    RunHook(test.AfterReport, state);
    sink.AddLine("");
    return true;
}

} // namespace

TRunClock SystemClock() {
    return TRunClock{&platform::CounterFrequency, &platform::CounterReading,
                     &platform::PauseOneMillisecond};
}

void RunSpeedTest(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump) {
    RunSpeedTest(settings, sink, pump, SystemClock());
}

void RunSpeedTest(const TRunSettings &settings, TResultSink &sink, const TEventPump &pump,
                  const TRunClock &clock) {
    TRunState state{settings, pump, clock};
    state.Frequency = clock.Frequency();

    // Both analog-input storages exist in every run; the settings pick one.
    std::array<double, TRunState::kAdValues> frameAdBuffer{};
    // These locals own the buffers; the state only borrows the pointers, which stay valid until
    // this function returns.
    const auto heapAdBuffer = std::make_unique<double[]>(TRunState::kAdValues);
    const auto fwBuffer = std::make_unique<std::uint16_t[]>(TRunState::kFwElements);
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
        return;
    }

    if (settings.CsaMode == TCsaMode::csaGlobal) {
        ADC_CSA_InitFastScanV(state.Device);
    }
    for (const TSpeedTestDef &test : SpeedTestCatalogue()) {
        // Bodies OR their statuses into Errors, so 1 and 4 report as 5, not as a count. A leftover
        // value would make the C3 test end the run on its first pass.
        state.Errors = 0;
        state.DacCounts = 0;
        if (settings.IsEnabled(test.Id) && !RunTestFrame(test, state, sink)) {
            return;
        }
    }
    if (settings.CsaMode == TCsaMode::csaGlobal) {
        ADC_CSA_ResetFastScanV(state.Device);
    }

    sink.AddLine("");
    sink.AddLine("Testing complete");
}

} // namespace speedtest
