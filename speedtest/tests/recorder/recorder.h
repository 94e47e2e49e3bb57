#pragma once

#include "speedtest/run.h"
#include "speedtest/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A device library that records every call, in one sequence with the
// counter readings, pauses, pump calls and result lines of a run, so tests
// can check what happens in which order. The test program links it in
// place of a real device library.
namespace recorder {

// How the recorded device answers.
struct Script {
    std::int32_t ResolvedDevice = 0;
    // Status of a call, by operation name and its 1-based number among the
    // calls of that operation; 0 for every call unless set.
    std::function<std::uint32_t(std::string_view operation, int callNumber)> Status;
    // Bytes that DIO_ReadAll puts into its area.
    std::vector<std::uint8_t> DigitalInput{1, 2, 3, 4, 5, 6, 7, 8};
    // What GenericVendorRead leaves in the size it is handed.
    std::uint32_t VendorReadSize = 7;
    // Counter: the frequency, and how far each reading moves on.
    std::int64_t Frequency = 1000;
    std::int64_t TicksPerReading = 1;
};

// Starts a new recording with the given script.
void Reset(Script script = {});

// Everything recorded since Reset, one entry per event:
//   library calls as "DACDirect(0, 0, 1)", data sent to the device as hex
//   bytes "[01 02]", vendor requests in hex;
//   "reading N" for a counter reading, "pause", "pump";
//   "line: TEXT" for a line the run added.
const std::vector<std::string> &Events();

// Library calls only, without the other events.
std::vector<std::string> Calls();

// Lines the run added, in order.
std::vector<std::string> Lines();

// A clock that records its readings and pauses.
speedtest::TRunClock Clock();

// A pump that records its calls and then runs the given action, if any.
speedtest::TEventPump Pump(std::function<void()> action = {});

// A sink that records its lines.
class Sink : public speedtest::TResultSink {
public:
    void AddLine(std::string_view line) override;
    void ClearLines() override;
};

} // namespace recorder
