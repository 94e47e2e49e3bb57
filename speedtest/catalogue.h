#pragma once

#include "speedtest/types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace speedtest {

struct TRunState;

// One pass of a timed loop. Returns false to end the whole run at once.
using TBody = bool (*)(TRunState &state);
// A timed loop: `count` passes of a body, fewer when a pass ends the whole
// run, in which case it returns false.
using TPasses = bool (*)(TRunState &state, std::uint16_t count);
// A step around the timed loop; its statuses are ignored.
using THook = void (*)(TRunState &state);

// A catalogue entry.
struct TSpeedTestDef {
    TSpeedTestId Id;
    std::string_view StartSuffix; // follows "Starting N"
    std::string_view ResultLabel; // follows "Time taken for N"
    TBody Body;
    // The loop of Body, compiled with Body in it, so that the frame costs
    // no call per pass between the two counter readings.
    TPasses Passes;
    THook SetUp = nullptr;       // before the start reading
    THook AfterStop = nullptr;   // after the stop reading, before the result lines
    THook AfterReport = nullptr; // after the "errors: " line
};

// The entries in catalogue order.
std::span<const TSpeedTestDef> SpeedTestCatalogue();

// The id's name, as its check box is called ("cbDACDirect1").
std::string_view SpeedTestName(TSpeedTestId id);
std::optional<TSpeedTestId> SpeedTestIdFromName(std::string_view name);

} // namespace speedtest
