/*
 * Turns the argument list into an Options value, or into one message that names the problem. A
 * single static table drives both halves of the work: each row pairs an option's name with a
 * function that stores its value and with its text for --help. ParseOptions walks the arguments
 * through ParseArguments, which finds the row, settles where the value comes from and calls the
 * row's function; rules that span several options wait until the whole line is read. SettingsFrom
 * and RunOptionsFrom then turn the finished options into what a speed test run takes, and
 * UsageText prints the same table.
 */
#include "cli/options.h"

#include "cli/run_order.h"
#include "exports/setting_words.h"
#include "pictures/plot.h"
#include "platform/output_file.h"
#include "platform/quoted.h"
#include "speedtest/catalogue.h"
#include "speedtest/loop_count.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace cli {

namespace {

// A command line that cannot be followed; the text names the problem.
struct UsageError {
    // Ready to show as it stands: ParseOptions moves it unchanged into the platform::Problem it
    // returns.
    std::string message;
};

} // namespace

namespace {

using platform::Quoted;

// Takes an option's value (empty for a flag) into the options; gives the
// problem when it cannot be followed. `name` is the option's.
using Apply = std::function<std::optional<UsageError>(std::string_view name, std::string_view value,
                                                      Options &options)>;

// Where --help lists an option.
enum class Section { run, results };

// One option of the command line: its parse and its lines in --help.
struct OptionRow {
    // Compared whole, dashes included. It is a view, so the text behind it must live as long as
    // the static table; string literals do.
    std::string_view name;        // "--loops"
    // Also steers the parse: ParseArguments refuses "--all=x" because this is empty for --all, and
    // demands a value wherever it is not.
    std::string_view valueName{}; // its value in --help ("TEXT"); empty: a flag, which takes none
    Apply apply;
    // The "-h" row leaves this empty, so it parses like --help without a line of its own.
    std::string help{}; // its text in --help, lines split by '\n'; empty: not listed
    Section section = Section::run;
    OutputPath path = nullptr; // the file it names, for the checks' messages
};

// A whole number from `lowest` to `highest`.
struct Range {
    // Both ends are allowed values.
    std::uint32_t lowest;
    std::uint32_t highest;

    // Serves the error messages and some --help texts, so the range shown is the range checked:
    // {0, 31} gives "0 to 31".
    std::string Text() const { return std::to_string(lowest) + " to " + std::to_string(highest); }
};

// A whole number in `range` in plain decimal digits.
std::optional<std::uint32_t> NumberIn(std::string_view text, Range range) {
    // from_chars skips no blanks and takes no plus sign, and reports a number too large for 32
    // bits, such as 4294967296, as an error instead of wrapping it.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty test must come first, because front() may not be called on an empty view.
    const bool digitsOnly = !text.empty() && text.front() >= '0' && text.front() <= '9';
    // The end test refuses text after the digits: "12x" parses as 12 but stops at the x. Leading
    // zeros pass, so "007" is 7.
    if (!digitsOnly || error != std::errc() || end != text.data() + text.size() ||
        value < range.lowest || value > range.highest) {
        return std::nullopt;
    }
    return value;
}

// A percentage: a finite number, 0 or more, with a full stop.
std::optional<double> PercentFrom(std::string_view text) {
    double value = 0;
    // from_chars ignores the locale, so the decimal sign is a full stop on every machine. It also
    // takes exponents: "1e1" is 10.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "inf" and "nan" as numbers, and a NaN would slip past the "less than 0"
    // test, hence isfinite. "5%" fails on the end test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0) {
        return std::nullopt;
    }
    return value;
}

// The words of a setting as a message lists them: "a, b or c".
template <typename Value, std::size_t Count>
std::string Alternatives(const std::array<exports::SettingWord<Value>, Count> &words) {
    std::string text;
    for (std::size_t i = 0; i < Count; ++i) {
        // The first word gets no separator, the last one " or ", those between a comma. For the
        // three priority words this gives "normal, high or realtime"; a single word stands alone
        // because i == 0 is tested first.
        text += (i == 0 ? "" : i + 1 == Count ? " or " : ", ") + std::string(words[i].word);
    }
    return text;
}

// The words of a setting as --help lists them: "a, b (default), c".
template <typename Value, std::size_t Count>
std::string WordsWithDefault(const std::array<exports::SettingWord<Value>, Count> &words,
                             Value defaultValue) {
    std::string text;
    for (const exports::SettingWord<Value> &entry : words) {
        // An empty text marks the first entry, which takes no comma. The default is found by
        // value, so the mark moves when the default in Options changes.
        text += (text.empty() ? "" : ", ") + std::string(entry.word) +
                (entry.value == defaultValue ? " (default)" : "");
    }
    return text;
}

// Takes a pointer to member, so one function serves each of the plain switches. It can only turn a
// switch on; giving the flag twice changes nothing.
Apply SetFlag(bool Options::*flag) {
    return [flag](std::string_view, std::string_view, Options &options) {
        options.*flag = true;
        return std::optional<UsageError>();
    };
}

// The last action stored wins, but --help and --version end the parse at once. After --list the
// parse goes on, so a later bad argument is still an error.
Apply SetAction(Action action) {
    return [action](std::string_view, std::string_view, Options &options) {
        options.action = action;
        return std::optional<UsageError>();
    };
}

// An option that takes one of a setting's words; `what` names the setting
// in the message ("mode").
template <typename Value, std::size_t Count>
Apply SetWord(const std::array<exports::SettingWord<Value>, Count> &words, Value Options::*setting,
              std::string_view what) {
    // The word table is captured by reference and `what` as a view. Both must outlive the static
    // option table, so pass arrays with static storage and string literals, never locals.
    return [&words, setting, what](std::string_view name, std::string_view value,
                                   Options &options) -> std::optional<UsageError> {
        const std::optional<Value> chosen = exports::ValueOfWord(words, value);
        if (!chosen) {
            return UsageError{"unknown " + std::string(name) + " " + std::string(what) + " " +
                              Quoted(value) + " (" + Alternatives(words) + ")"};
        }
        // Reached only with a known word; on an error the options keep the value they had.
        options.*setting = *chosen;
        return std::nullopt;
    };
}

// The number type of a field that holds one, given or not.
template <typename Field> struct NumberOf { using Type = Field; };
// Strips the optional: for Options::device, an optional int32_t, the type is int32_t. SetNumber
// can thus cast to the number itself for both plain and optional fields.
template <typename Number> struct NumberOf<std::optional<Number>> { using Type = Number; };

// An option that takes a whole number in `range` into `field`; `what`
// names it in the message ("count").
template <typename Field>
Apply SetNumber(Field Options::*field, std::string_view what, Range range) {
    // The range is captured by value, so the constants local to the table's initialiser may go out
    // of scope.
    return [field, what, range](std::string_view name, std::string_view value,
                                Options &options) -> std::optional<UsageError> {
        const std::optional<std::uint32_t> number = NumberIn(value, range);
        if (!number) {
            return UsageError{"invalid " + std::string(name) + " " + std::string(what) + " " +
                              Quoted(value) + " (" + range.Text() + ")"};
        }
        // The cast checks nothing, so the row's range has to fit the field's type: --warmup stops
        // at 65535, the largest uint16_t. For an optional field the assignment also marks it as
        // given.
        options.*field = static_cast<typename NumberOf<Field>::Type>(*number);
        return std::nullopt;
    };
}

// The options of the results take no empty value.
std::optional<UsageError> MissingValue(std::string_view name, std::string_view value) {
    // An empty value gets this far as "--library=" or as an empty next argument. A value that is
    // absent altogether is caught earlier, in ParseArguments.
    if (value.empty()) {
        return UsageError{"option " + std::string(name) + " needs a value"};
    }
    return std::nullopt;
}

// Stores the path without looking at the disk; CheckTogether hands all output paths to
// CheckOutputFiles once the line is read.
Apply SetPath(OutputPath path) {
    return [path](std::string_view name, std::string_view value, Options &options) {
        if (auto missing = MissingValue(name, value)) {
            return missing;
        }
        options.outputs.*path = std::filesystem::path(std::string(value));
        // The type is spelled out because the lambda's return type is deduced, and both returns
        // must give the same one; a bare nullopt would not compile here.
        return std::optional<UsageError>();
    };
}

// std::filesystem takes a leading dot as part of the name, so "plots/.svg" has the stem ".svg" and
// an empty extension. That is why the whole file name is compared here, in lower case, so ".SVG"
// counts too.
bool IsOnlyAnExtension(const std::filesystem::path &path) {
    std::string name = path.filename().string();
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == ".svg" || name == ".png";
}

// A picture's file: its format comes from its name.
std::optional<UsageError> PictureProblem(std::string_view name, const std::filesystem::path &path) {
    const std::string plot(name);
    // Compares the name as written, before the tests of the ending, so that this value gets a
    // message that says why a picture cannot go there.
    if (path == platform::kStandardOutputName) {
        return UsageError{plot + " cannot go to standard output: the picture's format comes from "
                                 "the file name's ending (.svg or .png)"};
    }
    // Tested ahead of the format, so that "plots/.png" is told it needs a name before .png and not
    // that it must end in .png.
    if (IsOnlyAnExtension(path)) {
        return UsageError{plot + " file " + Quoted(path.string()) + " needs a name before " +
                          path.filename().string()};
    }
    if (!pictures::PlotFormatOf(path)) {
        return UsageError{plot + " file " + Quoted(path.string()) + " must end in .svg or .png"};
    }
    return std::nullopt;
}

// Does what SetPath does, with the checks of the name added. The path is stored only after they
// pass.
Apply SetPicture(OutputPath picture) {
    return [picture](std::string_view name, std::string_view value,
                     Options &options) -> std::optional<UsageError> {
        if (auto missing = MissingValue(name, value)) {
            return missing;
        }
        // The braces matter: with round brackets this line would declare a function named path
        // that takes a string.
        const std::filesystem::path path{std::string(value)};
        if (auto problem = PictureProblem(name, path)) {
            return problem;
        }
        options.outputs.*picture = path;
        return std::nullopt;
    };
}

// 0 is accepted as a threshold. Whether there is anything to compare with is left to
// CheckTogether, since --compare or --against may come later on the line.
std::optional<UsageError> SetFailIfSlower(std::string_view name, std::string_view value,
                                          Options &options) {
    if (auto missing = MissingValue(name, value)) {
        return missing;
    }
    const std::optional<double> percent = PercentFrom(value);
    if (!percent) {
        return UsageError{"bad " + std::string(name) + " value " + Quoted(value) +
                          " (a percentage, 0 or more, such as 5 or 2.5)"};
    }
    options.outputs.failIfSlowerPercent = *percent;
    return std::nullopt;
}

// Seeds use the full 64 bits, which NumberIn cannot hold, so the text has its own parser. The
// message takes its upper end from the type: 18446744073709551615.
std::optional<UsageError> SetSeed(std::string_view name, std::string_view value, Options &options) {
    const std::optional<std::uint64_t> seed = SeedFromText(value);
    if (!seed) {
        return UsageError{"invalid " + std::string(name) + " value " + Quoted(value) + " (0 to " +
                          std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")"};
    }
    options.seed = *seed;
    return std::nullopt;
}

// A device library's file: the text as given, taken by the loader as a
// path, never searched for.
Apply SetLibrary(std::optional<std::string> Options::*file) {
    // The value is only a view of the argument, so the text is copied into the options, which then
    // own it. No check is made here that the file exists.
    return [file](std::string_view name, std::string_view value, Options &options) {
        if (auto missing = MissingValue(name, value)) {
            return missing;
        }
        options.*file = std::string(value);
        return std::optional<UsageError>();
    };
}

// The error message lists the words in this order. The --help text of --priority names them by
// hand, so a new word has to be added there as well.
constexpr std::array<exports::SettingWord<platform::RunPriority>, 3> kPriorityWords = {{
    {platform::RunPriority::normal, "normal"},
    {platform::RunPriority::high, "high"},
    {platform::RunPriority::realtime, "realtime"},
}};

// SetWord does not fit here: it needs a field of the words' own value type, and Options::priority
// is an optional. Giving "normal" therefore leaves a value in the field, while not giving the
// option leaves it empty.
std::optional<UsageError> SetPriority(std::string_view name, std::string_view value,
                                      Options &options) {
    const std::optional<platform::RunPriority> priority =
        exports::ValueOfWord(kPriorityWords, value);
    if (!priority) {
        return UsageError{"unknown " + std::string(name) + " " + Quoted(value) + " (" +
                          Alternatives(kPriorityWords) + ")"};
    }
    options.priority = *priority;
    return std::nullopt;
}

// Linux's pauses are not held to a timer's tick: there is nothing to ask.
std::optional<UsageError> SetTimerResolution(std::string_view name, std::string_view value,
                                             Options &options) {
#ifdef _WIN32
    constexpr Range kTimerRange{1, 1000};
    // Builds the number setter and calls it at once, so range check and message are the same as
    // for the other numeric options.
    return SetNumber(&Options::timerResolutionMs, "value", kTimerRange)(name, value, options);
#else
    (void)value;
    (void)options;
    // Any value ends here, even one that would be in range on Windows. The option stays in the
    // table on every platform, so it is named as Windows only and not as unknown.
    return UsageError{std::string(name) +
                      " is for Windows only (its timer resolution decides what a 1 ms pause "
                      "takes; Linux's pauses are not held to a timer tick)"};
#endif
}

// 1048576, in the wide type so that the division for the --help text is done in uintmax_t. That
// division is whole, so a part of a MiB would be dropped.
constexpr std::uintmax_t kBytesPerMiB = std::uintmax_t{1024} * 1024;

// Every option, in the order --help lists them.
const std::vector<OptionRow> &OptionTable() {
    // Built on the first call and constant from then on, so pointers to rows from RowNamed stay
    // valid for the rest of the program.
    static const std::vector<OptionRow> table = [] {
        // A default-constructed Options supplies the defaults quoted for --loops, --csa and
        // --ad-buffer. Those of --warmup and --repeat are written out in their texts and must be
        // changed by hand along with the fields.
        const Options defaults;
        constexpr Range kWarmupRange{0, 65535};
        // Starts at 1, so there is no such thing as zero runs; the top fits the uint16_t field.
        constexpr Range kRepeatRange{1, 10000};
        constexpr Range kDeviceRange{0, 31};
        constexpr Range kProcessorRange{0, 4095};
#ifdef _WIN32
        // Continues the text "(high: " in the --priority row, so it has to begin with what high
        // means and then name realtime itself.
        const std::string priorityHelp = "HIGH_PRIORITY_CLASS; realtime:\n"
                                         "REALTIME_PRIORITY_CLASS, thread time-critical";
#else
        // Same place in the --priority text as on Windows, with both numbers taken from the
        // platform's constants so that help and behaviour agree.
        const std::string priorityHelp = "nice " + std::to_string(platform::kHighNiceValue) +
                                         "; realtime: SCHED_FIFO\npriority " +
                                         std::to_string(platform::kRealtimePriority) +
                                         ", memory locked";
#endif
        // The fields in each row must keep the order of OptionRow's members; designated
        // initialisers in another order do not compile.
        std::vector<OptionRow> rows{
            {.name = "--loops",
             .valueName = "TEXT",
             .apply =
                 [](std::string_view, std::string_view value, Options &options) {
                     // Any text is accepted, even an empty one. It is converted in SettingsFrom,
                     // so a text that is no integer is not a usage error but fails there.
                     options.loopText = value;
                     return std::optional<UsageError>();
                 },
             .help = "loop count text, converted as the window's edit\n"
                     "(decimal, or hexadecimal after $ or 0x); default " +
                     defaults.loopText},
            {.name = "--csa",
             .valueName = "MODE",
             .apply = SetWord(exports::kCsaModeWords, &Options::csaMode, "mode"),
             .help = "fast-scan init/reset: " +
                     WordsWithDefault(exports::kCsaModeWords, defaults.csaMode)},
            {.name = "--ad-buffer",
             .valueName = "KIND",
             .apply = SetWord(exports::kAdBufferKindWords, &Options::adBufferKind, "kind"),
             .help = "analog-input buffer: " +
                     WordsWithDefault(exports::kAdBufferKindWords, defaults.adBufferKind)},
            {.name = "--test",
             .valueName = "ID",
             .apply = [](std::string_view, std::string_view value,
                         Options &options) -> std::optional<UsageError> {
                 const auto id = speedtest::SpeedTestIdFromName(value);
                 if (!id) {
                     return UsageError{"unknown test id " + Quoted(value) + " (see --list)"};
                 }
                 // Adds to the list where the other options overwrite, which is what makes --test
                 // repeatable.
                 options.tests.push_back(*id);
                 return std::nullopt;
             },
             .help = "run the test ID (repeatable; see --list)"},
            {.name = "--all",
             .apply = SetFlag(&Options::allTests),
             .help = "run every test (not with --test)\n"
                     "(with neither --test nor --all: cbC3Scan only)"},
            {.name = "--per-call",
             .apply = SetFlag(&Options::perCall),
             .help = "also time each pass: after each test's \"errors: \"\n"
                     "line, \"per call: min A ms, median B ms, p99 C ms,\n"
                     "max D ms\" (the average stays the whole loop's);\n"
                     "after the runs, a line per test whose slow calls\n"
                     "(over 5 times its median) recur at a steady interval"},
            {.name = "--warmup",
             .valueName = "N",
             .apply = SetNumber(&Options::warmupPasses, "count", kWarmupRange),
             .help = "N untimed passes of each test after its set-up\n(" + kWarmupRange.Text() +
                     "; default 0; statuses count)"},
            {.name = "--repeat",
             .valueName = "N",
             .apply = SetNumber(&Options::repeat, "count", kRepeatRange),
             .help = "N runs back to back (" + kRepeatRange.Text() +
                     "; default 1), then\n"
                     "with 2 or more a summary per test: the median,\n"
                     "min and max of the runs' averages (and with\n"
                     "--per-call, the per-call figures of all passes)"},
            {.name = "--interleave",
             .apply = SetFlag(&Options::interleave),
             .help = "with --repeat: each run takes its tests in a fresh\n"
                     "shuffled order (the seed is said on standard error)"},
            {.name = "--seed",
             .valueName = "N",
             .apply = SetSeed,
             .help = "with --interleave: the orders of seed N\n"
                     "(0 to 2^64-1), the same on every machine;\n"
                     "default a random seed"},
            {.name = "--device",
             .valueName = "INDEX",
             .apply = SetNumber(&Options::device, "index", kDeviceRange),
             .help = "resolve device INDEX (" + kDeviceRange.Text() +
                     ") instead of the\n"
                     "single attached device"},
            {.name = "--library",
             .valueName = "FILE",
             .apply = SetLibrary(&Options::library),
             .help = "load the device library from FILE instead of\n"
                     "searching for it (a relative path is taken from the\n"
                     "current folder)"},
            {.name = "--against",
             .valueName = "FILE",
             .apply = SetLibrary(&Options::against),
             .help = "with --repeat 4 or more: run the tests on the device\n"
                     "library (A) and on FILE (B) in turns, A B B A A B B A\n"
                     "..., then per test A's and B's median, the change\n"
                     "and the U test's p-value (instead of the summary)"},
            {.name = "--cpu",
             .valueName = "N",
             .apply = SetNumber(&Options::cpu, "processor", kProcessorRange),
             .help = "pin the runs to processor N (0, 1, ...), for the\n"
                     "runs only"},
            {.name = "--priority",
             .valueName = "LEVEL",
             .apply = SetPriority,
             .help = "normal (default: as started), high or realtime,\n"
                     "for the runs only (high: " +
                     priorityHelp + ")"},
            {.name = "--timer-resolution",
             .valueName = "MS",
             .apply = SetTimerResolution,
             .help = "Windows only: ask for a timer resolution of MS ms\n"
                     "(1 to 1000) for the runs, as cbFWPCustomer's\n"
                     "1 ms pauses take the resolution's time"},
            {.name = "--list",
             .apply = SetAction(Action::list),
             .help = "list the test ids in run order and exit"},
            {.name = "--help", .apply = SetAction(Action::help), .help = "show this help and exit"},
            {.name = "-h", .apply = SetAction(Action::help)},
            {.name = "--version",
             .apply = SetAction(Action::version),
             .help = "show the version and exit"},

        };
        // Then a row for each kind of output file.
        for (const OutputKind &kind : OutputKinds()) {
            // A new entry in OutputKinds gets its option and its help from here with no change to
            // the table. Pictures take the setter that also checks the file's ending. The name is
            // a view of the entry's text, which must outlive the table.
            rows.push_back({.name = kind.option,
                            .valueName = "FILE",
                            .apply = kind.picture ? SetPicture(kind.path) : SetPath(kind.path),
                            .help = std::string(kind.help),
                            .section = Section::results,
                            .path = kind.path});
        }
        // Then the comparison with what was written before.
        rows.insert(rows.end(),
                    {
                        {.name = kBaselineOption,
                         .valueName = "FILE",
                         .apply = SetPath(&OutputOptions::compare),
                         .help = "compare with a baseline written by --export-json (at\n"
                                 "most " +
                                 std::to_string(comparison::kMaxBaselineBytes / kBytesPerMiB) +
                                 " MiB): per test the median of its runs, the\n"
                                 "change in percent and, with 2 or more runs on both\n"
                                 "sides, the p-value of a Mann-Whitney U test; tests only\n"
                                 "one side has are named",
                         .section = Section::results,
                         .path = &OutputOptions::compare},
                        {.name = "--fail-if-slower",
                         .valueName = "PCT",
                         .apply = SetFailIfSlower,
                         .help = "with --compare: exit status 4 when a test is slower\n"
                                 "than the baseline by more than PCT percent and p < 0.05\n"
                                 "(with --against: B slower than A);\n"
                                 "where the run counts cannot reach p < 0.05 (1 run on a\n"
                                 "side, 2 against up to 7, 3 against 3 or 4), on the\n"
                                 "change alone, which the comparison then says",
                         .section = Section::results},
                    });
        return rows;
    }();
    return table;
}

// Matches the whole name only: "--loop" does not find "--loops". Gives null for an unknown name,
// which the caller must test before using the row.
const OptionRow *RowNamed(std::string_view name) {
    const std::vector<OptionRow> &table = OptionTable();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [name](const OptionRow &each) { return each.name == name; });
    return row == table.end() ? nullptr : &*row;
}

// Splits "--name=value" into its two parts; a plain "--name" has no value.
std::pair<std::string_view, std::optional<std::string_view>>
SplitOption(std::string_view argument) {
    // Only the first '=' splits, so "--library=a=b" has the value "a=b". "--loops=" gives an empty
    // value, which is not the same as none: the next argument is then left alone.
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

// An argument that begins with "-" and is not a negative number is an
// option, never the value of the option before it.
bool IsOptionLike(std::string_view argument) {
    // A lone "-" is too short to count, so it can follow an option as the name of standard output.
    // "-5" passes as a value, but "-x" does not and has to be attached with '='.
    return argument.size() >= 2 && argument[0] == '-' && (argument[1] < '0' || argument[1] > '9');
}

// What the options say together, once all are read.
std::optional<UsageError> CheckTogether(const Options &options) {
    // The first rule broken gives the message. These rules cannot run while the arguments are
    // read, because options may come in either order: --seed 7 --interleave is valid.
    if (options.allTests && !options.tests.empty()) {
        return UsageError{"options --all and --test cannot be combined"};
    }
    if (options.interleave && options.repeat < 2) {
        return UsageError{"--interleave needs --repeat 2 or more"};
    }
    if (options.seed && !options.interleave) {
        return UsageError{"--seed needs --interleave"};
    }
    if (options.against && options.repeat < kAgainstRuns) {
        return UsageError{"--against needs --repeat " + std::to_string(kAgainstRuns) + " or more"};
    }
    if (options.against && options.outputs.compare) {
        return UsageError{"--against and --compare cannot be combined"};
    }
    if (options.against && options.outputs.plot) {
        return UsageError{"--plot cannot be used with --against (it would pool the two "
                          "libraries' times)"};
    }
    if (options.against && options.outputs.plotTimeline) {
        return UsageError{"--plot-timeline cannot be used with --against (it would draw the two "
                          "libraries' calls in one lane)"};
    }
    // Either option supplies a second set of times to measure the change against; without one the
    // threshold has nothing to apply to.
    if (options.outputs.failIfSlowerPercent && !options.outputs.compare && !options.against) {
        return UsageError{"--fail-if-slower needs --compare or --against"};
    }
    if (options.outputs.plotTimeline && !options.perCall) {
        return UsageError{"--plot-timeline needs --per-call"};
    }
    if (options.outputs.exportCalls && !options.perCall) {
        return UsageError{"--export-calls needs --per-call"};
    }
    // Comes last, so that conflicts between options are reported before any problem with the
    // files. It runs for --list too, as that action does not cut the parse short.
    if (const auto checked = CheckOutputFiles(options.outputs); !checked) {
        return UsageError{checked.Error().text};
    }
    return std::nullopt;
}

// One option's line or lines in --help.
std::string HelpLines(std::string_view label, std::string_view help) {
    // Help text starts in column 27, counted from 0: two blanks and a label field of 25. "--loops
    // TEXT" has 12 characters, so 13 blanks follow it.
    constexpr std::size_t kLabelWidth = 25;
    const std::string indent(2 + kLabelWidth, ' ');
    std::string text = "  " + std::string(label);
    // A label that fills the field would touch the text, so it stands on a line of its own and the
    // text begins on the next, already indented.
    if (label.size() >= kLabelWidth) {
        text += "\n" + indent;
    } else {
        text += std::string(kLabelWidth - label.size(), ' ');
    }
    // With no further '\n', find gives npos and min cuts it to the size, so start ends one past it
    // and the loop stops. For "a\nb" start goes 0, 2, 4. The <= lets an empty help still end its
    // label's line, and a help text that ended in '\n' would add a blank line.
    for (std::size_t start = 0; start <= help.size();) {
        const std::size_t end = std::min(help.find('\n', start), help.size());
        // The first line follows the label or the indent already written; only the later lines
        // need their own.
        text += (start == 0 ? "" : indent) + std::string(help.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return text;
}

std::string SectionHelp(Section section) {
    std::string text;
    for (const OptionRow &row : OptionTable()) {
        // Keeps the table's order and skips rows without help text, such as "-h".
        if (row.section == section && !row.help.empty()) {
            const std::string label =
                row.valueName.empty() ? std::string(row.name)
                                      : std::string(row.name) + " " + std::string(row.valueName);
            text += HelpLines(label, row.help);
        }
    }
    return text;
}

} // namespace

namespace {

// Options that are repeated simply overwrite the earlier value, except --test. The first bad
// argument ends the parse, and the options filled so far are dropped.
std::variant<Options, UsageError> ParseArguments(const std::vector<std::string_view> &arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // No option takes free arguments, so "--" may only stand last. The break still leads to
        // CheckTogether.
        if (arguments[i] == "--") {
            if (i + 1 < arguments.size()) {
                return UsageError{"unexpected argument " + Quoted(arguments[i + 1])};
            }
            break;
        }
        // Both parts are views into the argument, so the arguments' text must stay alive during
        // the parse.
        const auto [name, attachedValue] = SplitOption(arguments[i]);
        const OptionRow *row = RowNamed(name);
        // A stray word without dashes lands here too and is reported as an unknown option.
        if (row == nullptr) {
            return UsageError{"unknown option " + Quoted(attachedValue ? arguments[i] : name)};
        }
        std::string_view value;
        if (row->valueName.empty()) {
            // Tests that a value was attached, not that it has text, so "--all=" is refused as
            // well.
            if (attachedValue) {
                return UsageError{"option " + std::string(name) + " takes no value"};
            }
        } else if (attachedValue) {
            value = *attachedValue;
        } else if (i + 1 < arguments.size() && !IsOptionLike(arguments[i + 1])) {
            // Moves i on, so that the loop does not read the value again as an option. "--cpu -1"
            // takes "-1" here and then fails on its range, with a message that shows the allowed
            // numbers.
            value = arguments[++i];
        } else {
            return UsageError{"option " + std::string(name) + " needs a value"};
        }
        if (auto error = row->apply(name, value, options)) {
            return *error;
        }
        // As GNU tools do: --help and --version answer at once, whatever
        // follows and whatever the options before them say together.
        if (options.action == Action::help || options.action == Action::version) {
            // An argument that fails before this point still wins: "--bogus --help" gives the
            // error, "--help --bogus" the help.
            return options;
        }
    }
    if (auto error = CheckTogether(options)) {
        return *error;
    }
    return options;
}

} // namespace

// Keeps UsageError private to the parse; callers see either the options or a platform::Problem
// with the text.
platform::Expected<Options> ParseOptions(const std::vector<std::string_view> &arguments) {
    auto parsed = ParseArguments(arguments);
    // `parsed` is not const, so that the message, or the options below, can be moved out instead
    // of copied.
    if (auto *error = std::get_if<UsageError>(&parsed)) {
        return platform::Problem{std::move(error->message)};
    }
    return std::get<Options>(std::move(parsed));
}

speedtest::TRunSettings SettingsFrom(const Options &options) {
    speedtest::TRunSettings settings;
    // Can throw, so a caller that skips ParseOptions' errors must still expect a failure here. It
    // comes before the tests are chosen, so no half-filled settings get out.
    settings.LoopCount = speedtest::LoopCountFromText(options.loopText);
    settings.CsaMode = options.csaMode;
    settings.AdBufferKind = options.adBufferKind;
    if (options.allTests) {
        // CheckTogether has refused --all with --test, so for parsed options the loop below then
        // has nothing to add.
        settings.Enabled.fill(true);
    }
    for (const speedtest::TSpeedTestId id : options.tests) {
        settings.Enable(id);
    }
    // Without this the run would have no test enabled when neither option is given.
    if (!options.allTests && options.tests.empty()) {
        settings.Enable(speedtest::TSpeedTestId::cbC3Scan); // as the window starts
    }
    return settings;
}

// Covers what changes within a single run. Repeats, shuffling, the libraries, processor and
// priority are not passed on here; they stay in Options.
speedtest::RunOptions RunOptionsFrom(const Options &options) {
    speedtest::RunOptions runOptions;
    runOptions.warmupPasses = options.warmupPasses;
    runOptions.perCall = options.perCall;
    // Still an optional: with no --device it stays empty, which is not the same as index 0.
    runOptions.device = options.device;
    // The exports hold the processor time per pass, as Google Benchmark's do.
    runOptions.cpuTime = options.outputs.Any();
    return runOptions;
}

// The option lists come from the table; the rest is fixed text. The exit statuses and the rules on
// output files are written out here, so a change in that behaviour needs a change to this text.
// "--" is added by hand because ParseArguments handles it without a row.
std::string UsageText(std::string_view program) {
    return "Usage: " + std::string(program) +
           " [OPTION]...\n"
           "Times single calls into the Ostrel device library, as the window's\n"
           "\"Speed Test USB\" button does, and writes the result lines to standard output.\n"
           "\n" +
           SectionHelp(Section::run) + HelpLines("--", "end of the options (nothing may follow)") +
           "\n"
           "Results as files (written after the run, each created or replaced whole; the\n"
           "calls file is written as the tests finish and put in place after the run):\n"
           "  FILE '-' is standard output, and so is any other name of it (/dev/stdout),\n"
           "  which then carries that file alone: the run's lines and the comparison go to\n"
           "  standard error (one output at most). A file replaced keeps its mode; a link\n"
           "  is followed and kept; a device or FIFO is written into. Checked before the\n"
           "  run (status 2): a missing folder, a file or folder that may not be written,\n"
           "  an output that is the baseline or another output. When no test finished, no\n"
           "  file is written.\n" +
           SectionHelp(Section::results) +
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
           "Interrupted (Ctrl-C; SIGTERM or SIGHUP; on Windows Ctrl-Break or the console\n"
           "closed), the runner removes the new files it was writing, keeps the old ones,\n"
           "and ends as the interruption ends a program (in a shell: 130, 143, 129).\n"
           "An output file that still fails when it is written (the calls file: at any\n"
           "time during the runs, which go on) is named on standard error after the\n"
           "run's lines, and the status is 1. A bad --compare baseline (missing, not\n"
           "JSON, not an export) is a usage error.\n";
}

std::string TestListText() {
    std::string text;
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        std::string name(speedtest::SpeedTestName(test.Id));
        // Pads the name so that the second column lines up: 8 characters get 10 blanks. resize
        // also cuts, so a name has to stay under 18 characters to be shown whole with a blank
        // after it.
        name.resize(18, ' ');
        text += name + std::string(test.Timed) + "\n";
    }
    return text;
}

} // namespace cli
