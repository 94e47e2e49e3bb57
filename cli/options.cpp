#include "cli/options.h"

#include "speedtest/catalogue.h"
#include "speedtest/loop_count.h"

#include <optional>

namespace cli {

namespace {

using speedtest::TAdBufferKind;
using speedtest::TCsaMode;

std::optional<TCsaMode> CsaModeFromName(std::string_view name) {
    if (name == "per-test") {
        return TCsaMode::csaPerTest;
    }
    if (name == "global") {
        return TCsaMode::csaGlobal;
    }
    if (name == "none") {
        return TCsaMode::csaNone;
    }
    return std::nullopt;
}

std::optional<TAdBufferKind> AdBufferKindFromName(std::string_view name) {
    if (name == "static") {
        return TAdBufferKind::abStatic;
    }
    if (name == "dynamic") {
        return TAdBufferKind::abDynamic;
    }
    return std::nullopt;
}

// Splits "--name=value" into its two parts; a plain "--name" has no value.
std::pair<std::string_view, std::optional<std::string_view>>
SplitOption(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

} // namespace

std::variant<Options, UsageError> ParseOptions(const std::vector<std::string_view> &arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto [name, attachedValue] = SplitOption(arguments[i]);
        const bool takesValue =
            name == "--loops" || name == "--csa" || name == "--ad-buffer" || name == "--test";
        std::string_view value;
        if (takesValue) {
            if (attachedValue) {
                value = *attachedValue;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return UsageError{"option " + std::string(name) + " needs a value"};
            }
        } else if (attachedValue) {
            return UsageError{"option " + std::string(name) + " takes no value"};
        }

        if (name == "--loops") {
            options.loopText = value;
        } else if (name == "--csa") {
            const auto mode = CsaModeFromName(value);
            if (!mode) {
                return UsageError{"unknown --csa mode " + Quoted(value) +
                                  " (per-test, global or none)"};
            }
            options.csaMode = *mode;
        } else if (name == "--ad-buffer") {
            const auto kind = AdBufferKindFromName(value);
            if (!kind) {
                return UsageError{"unknown --ad-buffer kind " + Quoted(value) +
                                  " (static or dynamic)"};
            }
            options.adBufferKind = *kind;
        } else if (name == "--test") {
            const auto id = speedtest::SpeedTestIdFromName(value);
            if (!id) {
                return UsageError{"unknown test id " + Quoted(value) + " (see --list)"};
            }
            options.tests.push_back(*id);
        } else if (name == "--all") {
            options.allTests = true;
        } else if (name == "--list") {
            options.action = Action::list;
        } else if (name == "--help" || name == "-h") {
            options.action = Action::help;
        } else if (name == "--version") {
            options.action = Action::version;
        } else {
            return UsageError{"unknown option " + Quoted(arguments[i])};
        }
    }
    return options;
}

speedtest::TRunSettings SettingsFrom(const Options &options) {
    speedtest::TRunSettings settings;
    settings.LoopCount = speedtest::LoopCountFromText(options.loopText);
    settings.CsaMode = options.csaMode;
    settings.AdBufferKind = options.adBufferKind;
    if (options.allTests) {
        settings.Enabled.fill(true);
    }
    for (const speedtest::TSpeedTestId id : options.tests) {
        settings.Enable(id);
    }
    if (!options.allTests && options.tests.empty()) {
        settings.Enable(speedtest::TSpeedTestId::cbC3Scan); // as the window starts
    }
    return settings;
}

std::string UsageText(std::string_view program) {
    return "Usage: " + std::string(program) +
           " [OPTION]...\n"
           "Times single calls into the Ostrel device library, as the window's\n"
           "\"Speed Test USB\" button does, and writes the result lines to standard output.\n"
           "\n"
           "  --loops TEXT             loop count text, converted as the window's edit\n"
           "                           (decimal, or hexadecimal after $ or 0x); default 1000\n"
           "  --csa MODE               fast-scan init/reset: per-test, global (default), none\n"
           "  --ad-buffer KIND         analog-input buffer: static, dynamic (default)\n"
           "  --test ID                run the test ID (repeatable; see --list)\n"
           "  --all                    run all thirteen tests\n"
           "                           (with neither --test nor --all: cbC3Scan only)\n"
           "  --list                   list the test ids in run order and exit\n"
           "  --help                   show this help and exit\n"
           "  --version                show the version and exit\n"
           "\n"
           "Exit status: 0 when the run completed, 1 on an error of the run (such as a\n"
           "loop count that is not an integer), 2 on a usage error, 3 when the run ended\n"
           "early (no single device found, or the C3 test stopped on a failed read).\n";
}

std::string TestListText() {
    std::string text;
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        std::string name(speedtest::SpeedTestName(test.Id));
        name.resize(18, ' ');
        text += name + std::string(test.Timed) + "\n";
    }
    return text;
}

} // namespace cli
