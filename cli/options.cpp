#include "cli/options.h"

#include "speedtest/catalogue.h"
#include "speedtest/loop_count.h"

#include <charconv>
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

bool TakesValue(std::string_view name) {
    return name == "--loops" || name == "--csa" || name == "--ad-buffer" || name == "--test" ||
           name == "--warmup" || name == "--repeat" || name == "--device" ||
           report::IsOutputOption(name);
}

bool IsFlag(std::string_view name) {
    return name == "--all" || name == "--per-call" || name == "--list" || name == "--help" ||
           name == "-h" || name == "--version";
}

// A whole number from `lowest` to `highest` in plain decimal digits.
std::optional<std::uint32_t> NumberIn(std::string_view text, std::uint32_t lowest,
                                      std::uint32_t highest) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool digitsOnly = !text.empty() && text.front() >= '0' && text.front() <= '9';
    if (!digitsOnly || error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

// An argument that begins with "-" and is not a negative number is an
// option, never the value of the option before it.
bool IsOptionLike(std::string_view argument) {
    return argument.size() >= 2 && argument[0] == '-' && (argument[1] < '0' || argument[1] > '9');
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The options that take a whole number.
std::optional<UsageError> ApplyNumber(std::string_view name, std::string_view value,
                                      Options &options) {
    struct Range {
        std::string_view what;
        std::uint32_t lowest;
        std::uint32_t highest;
    };
    const Range range = name == "--warmup"   ? Range{"count", 0, 65535}
                        : name == "--repeat" ? Range{"count", 1, 10000}
                                             : Range{"index", 0, 31};
    const std::optional<std::uint32_t> number = NumberIn(value, range.lowest, range.highest);
    if (!number) {
        return UsageError{"invalid " + std::string(name) + " " + std::string(range.what) + " " +
                          Quoted(value) + " (" + std::to_string(range.lowest) + " to " +
                          std::to_string(range.highest) + ")"};
    }
    if (name == "--warmup") {
        options.warmupPasses = static_cast<std::uint16_t>(*number);
    } else if (name == "--repeat") {
        options.repeat = static_cast<std::uint16_t>(*number);
    } else {
        options.device = static_cast<std::int32_t>(*number);
    }
    return std::nullopt;
}

// Applies one option; returns the problem when it cannot be followed.
std::optional<UsageError> Apply(std::string_view name, std::string_view value, Options &options) {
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
            return UsageError{"unknown --ad-buffer kind " + Quoted(value) + " (static or dynamic)"};
        }
        options.adBufferKind = *kind;
    } else if (name == "--test") {
        const auto id = speedtest::SpeedTestIdFromName(value);
        if (!id) {
            return UsageError{"unknown test id " + Quoted(value) + " (see --list)"};
        }
        options.tests.push_back(*id);
    } else if (name == "--warmup" || name == "--repeat" || name == "--device") {
        return ApplyNumber(name, value, options);
    } else if (report::IsOutputOption(name)) {
        if (auto problem = report::SetOutputOption(options.outputs, name, value)) {
            return UsageError{*problem};
        }
    } else if (name == "--all") {
        options.allTests = true;
    } else if (name == "--per-call") {
        options.perCall = true;
    } else if (name == "--list") {
        options.action = Action::list;
    } else if (name == "--help" || name == "-h") {
        options.action = Action::help;
    } else if (name == "--version") {
        options.action = Action::version;
    } else {
        return UsageError{"unknown option " + Quoted(name)};
    }
    return std::nullopt;
}

} // namespace

std::variant<Options, UsageError> ParseOptions(const std::vector<std::string_view> &arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") {
            if (i + 1 < arguments.size()) {
                return UsageError{"unexpected argument " + Quoted(arguments[i + 1])};
            }
            break;
        }
        const auto [name, attachedValue] = SplitOption(arguments[i]);
        std::string_view value;
        if (TakesValue(name)) {
            if (attachedValue) {
                value = *attachedValue;
            } else if (i + 1 < arguments.size() && !IsOptionLike(arguments[i + 1])) {
                value = arguments[++i];
            } else {
                return UsageError{"option " + std::string(name) + " needs a value"};
            }
        } else if (attachedValue && IsFlag(name)) {
            return UsageError{"option " + std::string(name) + " takes no value"};
        } else if (attachedValue) {
            return UsageError{"unknown option " + Quoted(arguments[i])};
        }
        if (auto error = Apply(name, value, options)) {
            return *error;
        }
    }
    if (options.allTests && !options.tests.empty()) {
        return UsageError{"options --all and --test cannot be combined"};
    }
    if (auto problem = report::CheckOutputOptions(options.outputs)) {
        return UsageError{*problem};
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

speedtest::RunOptions RunOptionsFrom(const Options &options) {
    speedtest::RunOptions runOptions;
    runOptions.warmupPasses = options.warmupPasses;
    runOptions.perCall = options.perCall;
    runOptions.device = options.device;
    // The exports hold the processor time per pass, as Google Benchmark's do.
    runOptions.cpuTime = options.outputs.Any();
    return runOptions;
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
           "  --all                    run all thirteen tests (not with --test)\n"
           "                           (with neither --test nor --all: cbC3Scan only)\n"
           "  --per-call               also time each pass: after each test's \"errors: \"\n"
           "                           line, \"per call: min A ms, median B ms, p99 C ms,\n"
           "                           max D ms\" (the average stays the whole loop's)\n"
           "  --warmup N               N untimed passes of each test after its set-up\n"
           "                           (0 to 65535; default 0; statuses count)\n"
           "  --repeat N               N runs back to back (1 to 10000; default 1), then\n"
           "                           with 2 or more a summary per test: the median,\n"
           "                           min and max of the runs' averages (and with\n"
           "                           --per-call, the per-call figures of all passes)\n"
           "  --device INDEX           resolve device INDEX (0 to 31) instead of the\n"
           "                           single attached device\n"
           "  --list                   list the test ids in run order and exit\n"
           "  --help                   show this help and exit\n"
           "  --version                show the version and exit\n"
           "  --                       end of the options (nothing may follow)\n"
           "\n" +
           report::OutputOptionsHelp() +
           "\n"
           "An option given twice counts as given last. A value may follow its option\n"
           "as the next argument or after '=' (--loops=10); a next argument that begins\n"
           "with '-' and is not a negative number is an option, not a value.\n"
           "\n"
           "Exit status:\n"
           "  0  the run completed; or --list, --help, --version\n"
           "  1  an error of the run (a loop count that is not an integer, the division\n"
           "     error of a loop count of 0), or standard output could not be written\n"
           "     (a full disk, a closed pipe: the run's files are still written)\n"
           "  2  a usage error, or an output file that cannot be written (checked\n"
           "     before the run)\n"
           "  3  the run ended early: no single device found (at INDEX, with --device), or\n"
           "     the C3 test stopped on a failed read, in its warm-up or its loop; with\n"
           "     --repeat, no later run follows and no summary is written\n"
           "  4  --fail-if-slower found a test slower than the baseline; given only where\n"
           "     the status would otherwise be 0: 1 and 3 come first\n"
           "  6  the device library is missing or lacks operations\n"
           "A file of --export-json, --export-csv or --plot that still fails when it is\n"
           "written is named on standard error after the run's lines, and the status\n"
           "is 1. A bad --compare baseline (missing, not JSON, not an export) is a\n"
           "usage error.\n";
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
