#pragma once

#include "speedtest/types.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cli {

// What the command line asks for.
enum class TAction { Run, List, Help, Version };

struct TOptions {
    TAction Action = TAction::Run;
    std::string LoopText = "1000"; // converted as the window's edit is
    speedtest::TCsaMode CsaMode = speedtest::TCsaMode::csaGlobal;
    speedtest::TAdBufferKind AdBufferKind = speedtest::TAdBufferKind::abDynamic;
    std::vector<speedtest::TSpeedTestId> Tests; // empty: the window's default
    bool AllTests = false;
};

// A command line that cannot be followed; the text names the problem.
struct TUsageError {
    std::string Message;
};

// Reads the arguments after the program name.
std::variant<TOptions, TUsageError> ParseOptions(const std::vector<std::string_view> &arguments);

// The run settings the options give; throws EConvertError for a loop
// count text that is not an integer.
speedtest::TRunSettings SettingsFrom(const TOptions &options);

std::string UsageText(std::string_view program);

// The thirteen ids in catalogue order with what each times, one a line.
std::string TestListText();

} // namespace cli
