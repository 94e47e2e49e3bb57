#pragma once

#include "speedtest/types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace speedtest {

struct RunState;

// A loop of `count` passes of an entry's body, fewer when a pass ends the
// whole run, in which case it returns false.
using PassLoop = bool (*)(RunState &state, std::uint16_t count);
// A step around the timed loop; its statuses are ignored.
using Hook = void (*)(RunState &state);

// A catalogue entry.
struct TSpeedTestDef {
    TSpeedTestId Id;
    std::string_view Name;        // as the test's check box is called ("cbDACDirect1")
    std::string_view StartSuffix; // follows "Starting N"
    std::string_view ResultLabel; // follows "Time taken for N"
    std::string_view Timed;       // what one pass calls, as --list shows it
    // The entry's body (one pass) inside its loop, compiled together so
    // that the frame makes no call per pass between the two readings.
    PassLoop Passes;
    // The same loop that also reads the counter after each pass, into the
    // run state's PassReadings: through the run's clock, or, for a run on
    // the platform's clock, by a direct call, which costs one reading.
    PassLoop PassesReadingEach;
    PassLoop PassesReadingPlatformCounter;
    Hook SetUp = nullptr;       // before the start reading
    Hook AfterStop = nullptr;   // after the stop reading, before the result lines
    Hook AfterReport = nullptr; // after the "errors: " line
};

// The entries in catalogue order.
std::span<const TSpeedTestDef> SpeedTestCatalogue();

// The name of the id's entry.
std::string_view SpeedTestName(TSpeedTestId id);
std::optional<TSpeedTestId> SpeedTestIdFromName(std::string_view name);

} // namespace speedtest
