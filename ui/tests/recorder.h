#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A device library for the window's tests: it records every call with its
// arguments and answers with the statuses it was given. The test program
// links it in place of the simulated device.
namespace korvan_recorder {

struct TAnswers {
    std::int32_t ResolvedDevice = 0; // what ResolveDeviceIndex returns
    std::uint32_t Status = 0;        // what every other operation returns
};

// Forgets the calls so far and answers from now on as given.
void Reset(TAnswers answers = {});

// The calls since Reset, as "DACDirect(-3, 0, 0)".
const std::vector<std::string> &Calls();

// How many of the calls since Reset were to the operation.
int CountOf(std::string_view operation);

} // namespace korvan_recorder
