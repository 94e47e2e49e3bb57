#pragma once

#include "speedtest/run.h"
#include "speedtest/types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The recorder is a shared library, like the device library it stands in
// for; on Windows its own functions are imported as well.
#if defined(_WIN32) && defined(RECORDER_BUILDING_LIBRARY)
#define RECORDER_API __declspec(dllexport)
#elif defined(_WIN32)
#define RECORDER_API __declspec(dllimport)
#else
#define RECORDER_API
#endif

// A device library that records every call, in one sequence with the
// counter readings, pauses, pump calls and result lines of a run, so tests
// can check what happens in which order. The test program links it in
// place of a real device library.
namespace recorder {

// How the recorded device answers.
struct Script {
    std::int32_t resolvedDevice = 0;
    // Status of a call, by operation name and its 1-based number among the
    // calls of that operation; 0 for every call unless set.
    std::function<std::uint32_t(std::string_view operation, int callNumber)> status;
    // Bytes that DIO_ReadAll puts into its area.
    std::vector<std::uint8_t> digitalInput{1, 2, 3, 4, 5, 6, 7, 8};
    // What GenericVendorRead leaves in the size it is handed.
    std::uint32_t vendorReadSize = 7;
    // Counter: the frequency, and how far each reading moves on; with
    // readingSteps, reading i moves on by readingSteps[i % size] instead.
    std::int64_t frequency = 1000;
    std::int64_t ticksPerReading = 1;
    std::vector<std::int64_t> readingSteps;
    // How far the process's processor time moves on at each reading of it.
    std::chrono::nanoseconds cpuTimePerReading{1'000'000};
};

// Starts a new recording with the given script.
RECORDER_API void Reset(Script script = {});

// Everything recorded since Reset, one entry per event:
//   library calls as "DACDirect(0, 0, 1)", data sent to the device as hex
//   bytes "[01 02]", vendor requests in hex;
//   "reading N" for a counter reading, "cpu time N" (in ns) for a reading
//   of the processor time, "pause", "pump";
//   "line: TEXT" for a line the run added.
RECORDER_API const std::vector<std::string> &Events();

// Library calls only, without the other events.
RECORDER_API std::vector<std::string> Calls();

// Lines the run added, in order.
RECORDER_API std::vector<std::string> Lines();

// The area each analog scan (ADC_GetScanV, ADC_CSA_GetFastScanV) was
// given, in call order.
RECORDER_API std::vector<const double *> ScanAreas();

// A clock that records its readings and pauses.
RECORDER_API speedtest::RunClock &Clock();

// Records one call of the pump.
RECORDER_API void RecordPump();

// A pump that records its calls and then runs the given action, if any.
// Defined here, in the test program, so that what the action throws never
// passes through the library's frames: a DLL linked with its own copy of
// the compiler's runtime cannot unwind them on 32-bit Windows.
inline speedtest::TEventPump Pump(std::function<void()> action = {}) {
    return [action = std::move(action)] {
        RecordPump();
        if (action) {
            action();
        }
    };
}

// A sink that records its lines.
class RECORDER_API Sink : public speedtest::TResultSink {
public:
    void AddLine(std::string_view line) override;
    void ClearLines() override;
};

} // namespace recorder
