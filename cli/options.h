#pragma once

#include "cli/outputs.h"
#include "platform/expected.h"
#include "platform/machine_state.h"
#include "speedtest/run.h"
#include "speedtest/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What the command line asks for.
enum class Action { run, list, help, version };

struct Options {
    Action action = Action::run;
    std::string loopText = "1000"; // converted as the window's edit is
    speedtest::TCsaMode csaMode = speedtest::TCsaMode::csaGlobal;
    speedtest::TAdBufferKind adBufferKind = speedtest::TAdBufferKind::abDynamic;
    std::vector<speedtest::TSpeedTestId> tests; // empty: the window's default
    bool allTests = false;
    // Beyond the window's run; the defaults leave its lines as they are.
    bool perCall = false;
    std::uint16_t warmupPasses = 0;
    std::uint16_t repeat = 1;           // runs, back to back
    bool interleave = false;            // each run's tests in a fresh shuffled order
    std::optional<std::uint64_t> seed;  // of the orders; none: a random one
    std::optional<std::int32_t> device; // the index to resolve instead of the only device
    // The device library to load instead of searching for it, and a second
    // one to run against it (B, with the first as A), as the user gave them.
    std::optional<std::string> library;
    std::optional<std::string> against;
    // The machine for the runs, put back after them; none given: as the
    // runner was started.
    std::optional<unsigned> cpu;                   // the processor to pin the runs to
    std::optional<platform::RunPriority> priority; // --priority
    std::optional<unsigned> timerResolutionMs;     // Windows only
    OutputOptions outputs;                         // exports, comparison and plot after the runs
};

// Reads the arguments after the program name: the options, or the usage
// error that names the problem with the command line.
platform::Expected<Options> ParseOptions(const std::vector<std::string_view> &arguments);

// The run settings the options give; throws EConvertError for a loop
// count text that is not an integer.
speedtest::TRunSettings SettingsFrom(const Options &options);

// What the options add to each run.
speedtest::RunOptions RunOptionsFrom(const Options &options);

std::string UsageText(std::string_view program);

// The test ids in catalogue order with what each times, one a line.
std::string TestListText();

} // namespace cli
