// The runner's command line. Any arguments give options or a usage error
// with a message, never anything else; options that were accepted give
// the run's settings, whose loop count is the --loops text's, or the
// conversion error that the run reports.
//
// Input: the arguments after the program's name, each ended by a NUL.
// Output files are only checked (nothing is written), in the current
// folder when a path is relative.
#include "cli/options.h"
#include "fuzz/fuzz_input.h"
#include "speedtest/loop_count.h"

#include <algorithm>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> arguments = fuzz::SplitAtNul(input);
    if (arguments.back().empty()) {
        arguments.pop_back(); // the last argument's own end
    }
    std::string detail = "arguments:";
    for (const std::string_view argument : arguments) {
        detail += " [" + fuzz::Shown(argument) + "]";
    }

    const auto parsed = cli::ParseOptions(arguments);
    if (!parsed) {
        fuzz::Require(!parsed.Error().text.empty(), "a usage error says what is wrong", detail);
        return 0;
    }
    const cli::Options &options = *parsed;
    if (options.action != cli::Action::run) {
        return 0;
    }
    std::string expectedError;
    std::uint16_t loops = 0;
    try {
        loops = speedtest::LoopCountFromText(options.loopText);
    } catch (const speedtest::EConvertError &error) {
        expectedError = error.Message();
    }
    try {
        const speedtest::TRunSettings settings = cli::SettingsFrom(options);
        fuzz::Require(expectedError.empty() && settings.LoopCount == loops,
                      "the run's loop count is the --loops text's", detail);
        const bool anyTest = std::find(settings.Enabled.begin(), settings.Enabled.end(), true) !=
                             settings.Enabled.end();
        fuzz::Require(anyTest, "a run has a test to run", detail);
    } catch (const speedtest::EConvertError &error) {
        fuzz::Require(error.Message() == expectedError,
                      "a --loops text that is no integer gives the conversion's error",
                      detail + "\nerror: " + fuzz::Shown(error.Message()));
    }
    return 0;
}
