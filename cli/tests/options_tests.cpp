/*
 * Checks how command-line arguments become options, and how those become the run's settings and
 * run options. Most tests go through one of two helpers: one expects the arguments to be accepted
 * and returns the options, the other returns the text of the usage error. Parsing itself refuses
 * bad values, options that contradict each other and outputs that would overwrite one another,
 * while the loop count stays text until the settings are made. Messages are compared word for
 * word, so a change of wording in the parser has to be made here too.
 */
#include "cli/options.h"

#include "pictures/plot.h"
#include "speedtest/loop_count.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace {

using cli::Options;
using cli::ParseOptions;
using speedtest::TSpeedTestId;
using testing::HasSubstr;

// For arguments that should be accepted. A usage error fails the test but does not end it: gtest's
// fatal assertions need a function that returns void, so default options are returned and the
// checks that follow still run.
Options Parsed(const std::vector<std::string_view> &arguments) {
    const auto parsed = ParseOptions(arguments);
    if (!parsed) {
        ADD_FAILURE() << "unexpected usage error: " << parsed.Error().text;
        return {};
    }
    return *parsed;
}

// The usage error's text, if the arguments give one.
std::optional<std::string> UsageErrorOf(const std::vector<std::string_view> &arguments) {
    // Empty when the arguments are accepted, so one comparison can expect either a message or
    // acceptance.
    const auto parsed = ParseOptions(arguments);
    return parsed ? std::nullopt : std::optional(parsed.Error().text);
}

TEST(ParseOptions, DefaultsAreTheWindowsDefaults) {
    const speedtest::TRunSettings settings = cli::SettingsFrom(Parsed({}));
    EXPECT_EQ(settings.LoopCount, 1000);
    EXPECT_EQ(settings.CsaMode, speedtest::TCsaMode::csaGlobal);
    EXPECT_EQ(settings.AdBufferKind, speedtest::TAdBufferKind::abDynamic);
    // Starts with all tests off and turns on one. Comparing the whole array also catches a test
    // that is enabled by mistake, which a check of cbC3Scan alone would miss.
    std::array<bool, speedtest::kSpeedTestCount> onlyC3{};
    onlyC3[speedtest::IndexOf(TSpeedTestId::cbC3Scan)] = true;
    EXPECT_EQ(settings.Enabled, onlyC3);
}

TEST(ParseOptions, ValuesAttachedOrSeparate) {
    const Options options = Parsed({"--loops=70000", "--csa", "per-test", "--ad-buffer=static",
                                    "--test", "cbGetScanV", "--test=cbDACDirect2"});
    const speedtest::TRunSettings settings = cli::SettingsFrom(options);
    // The count keeps only its low 16 bits: 70000 - 65536 = 4464. It is not refused as too large.
    EXPECT_EQ(settings.LoopCount, 4464);
    EXPECT_EQ(settings.CsaMode, speedtest::TCsaMode::csaPerTest);
    EXPECT_EQ(settings.AdBufferKind, speedtest::TAdBufferKind::abStatic);
    // Unlike the options with a single value, --test adds up: both named tests are on. Naming any
    // test also drops the default, so cbC3Scan is off.
    EXPECT_TRUE(settings.IsEnabled(TSpeedTestId::cbGetScanV));
    EXPECT_TRUE(settings.IsEnabled(TSpeedTestId::cbDACDirect2));
    EXPECT_FALSE(settings.IsEnabled(TSpeedTestId::cbC3Scan));
}

TEST(ParseOptions, AllEnablesEveryTest) {
    const speedtest::TRunSettings settings = cli::SettingsFrom(Parsed({"--all"}));
    for (const bool enabled : settings.Enabled) {
        EXPECT_TRUE(enabled);
    }
}

TEST(ParseOptions, ARepeatedSingleValueOptionTakesTheLastValue) {
    // Each option is given twice with different values, so keeping the first one would show. The
    // attached and the separate form count as the same option.
    const Options options = Parsed({"--loops", "5", "--csa", "none", "--ad-buffer", "static",
                                    "--loops=6", "--csa", "per-test", "--ad-buffer", "dynamic"});
    EXPECT_EQ(options.loopText, "6");
    EXPECT_EQ(options.csaMode, speedtest::TCsaMode::csaPerTest);
    EXPECT_EQ(options.adBufferKind, speedtest::TAdBufferKind::abDynamic);
}

TEST(ParseOptions, ANegativeNumberIsAValueNotAnOption) {
    // A leading dash alone does not make an argument an option. '--loops --all' with a space is
    // refused among the usage errors below, since there the next argument is an option; attached
    // by '=', the same text is taken as the value.
    EXPECT_EQ(Parsed({"--loops", "-5"}).loopText, "-5");
    EXPECT_EQ(Parsed({"--loops=--all"}).loopText, "--all") << "an attached value is taken whole";
}

TEST(ParseOptions, DoubleDashEndsTheOptions) {
    // Nothing follows the '--' here, and that is accepted. Anything after it is refused as an
    // unexpected argument, as the last usage cases show.
    const Options options = Parsed({"--test", "cbFWScan", "--"});
    EXPECT_THAT(options.tests, testing::ElementsAre(TSpeedTestId::cbFWScan));
}

TEST(ParseOptions, OptionsBeyondTheWindowsRunReachTheRunOptions) {
    const Options defaults = Parsed({});
    EXPECT_EQ(defaults.repeat, 1);
    const speedtest::RunOptions plain = cli::RunOptionsFrom(defaults);
    // Checked on the run options and not on the parsed ones, so a value that is parsed but never
    // handed on fails here.
    EXPECT_FALSE(plain.perCall);
    EXPECT_EQ(plain.warmupPasses, 0);
    EXPECT_EQ(plain.device, std::nullopt);

    // 65535, 10000 and 31 are the largest values accepted; the usage cases below try 10001 for
    // --repeat and find it refused.
    const Options options =
        Parsed({"--per-call", "--warmup", "65535", "--repeat=10000", "--device", "31"});
    EXPECT_EQ(options.repeat, 10000);
    const speedtest::RunOptions runOptions = cli::RunOptionsFrom(options);
    EXPECT_TRUE(runOptions.perCall);
    EXPECT_EQ(runOptions.warmupPasses, 65535);
    EXPECT_EQ(runOptions.device, 31);
    // Device 0 is a real choice and must stay distinct from no device at all, which is the empty
    // optional above.
    EXPECT_EQ(cli::RunOptionsFrom(Parsed({"--device", "0"})).device, 0);
}

TEST(ParseOptions, TheMachineIsAsStartedUnlessAnOptionAsks) {
    const Options defaults = Parsed({});
    // These three are optionals, so the checks ask whether a value is present, not whether it is
    // zero: processor 0 would count as asked for.
    EXPECT_FALSE(defaults.cpu);
    EXPECT_FALSE(defaults.priority);
    EXPECT_FALSE(defaults.timerResolutionMs);
    // --cpu is given twice, so this covers both the last value winning and 4095, the highest
    // number accepted.
    const Options asked = Parsed({"--cpu", "0", "--priority=realtime", "--cpu=4095"});
    EXPECT_EQ(asked.cpu, 4095U);
    EXPECT_EQ(asked.priority, platform::RunPriority::realtime);
    EXPECT_EQ(Parsed({"--priority", "normal"}).priority, platform::RunPriority::normal);
    EXPECT_EQ(Parsed({"--priority", "high"}).priority, platform::RunPriority::high);
#ifdef _WIN32
    // Both ends of the range are accepted, 1 and 1000. Below, 0 is out of range and 0.5 is not a
    // whole number, and both get the same message.
    EXPECT_EQ(Parsed({"--timer-resolution", "1"}).timerResolutionMs, 1U);
    EXPECT_EQ(Parsed({"--timer-resolution=1000"}).timerResolutionMs, 1000U);
    EXPECT_EQ(UsageErrorOf({"--timer-resolution", "0"}),
              "invalid --timer-resolution value '0' (1 to 1000)");
    EXPECT_EQ(UsageErrorOf({"--timer-resolution", "0.5"}),
              "invalid --timer-resolution value '0.5' (1 to 1000)");
#else
    // Elsewhere even a value that Windows would accept is refused, so the option is never silently
    // without effect.
    EXPECT_EQ(UsageErrorOf({"--timer-resolution", "1"}),
              "--timer-resolution is for Windows only (its timer resolution decides what a 1 ms "
              "pause takes; Linux's pauses are not held to a timer tick)");
#endif
}

TEST(ParseOptions, InterleaveTakesASeedOfUpTo2To64Minus1) {
    const Options plain = Parsed({"--repeat", "2"});
    EXPECT_FALSE(plain.interleave);
    // An empty order stands for the catalogue order, so a plain run must leave it empty.
    EXPECT_TRUE(cli::RunOptionsFrom(plain).order.empty()) << "catalogue order, as the window's";

    const Options interleaved = Parsed({"--repeat", "2", "--interleave"});
    EXPECT_TRUE(interleaved.interleave);
    // The parser leaves the seed empty and does not draw one, so a caller can tell a chosen seed
    // from none.
    EXPECT_EQ(interleaved.seed, std::nullopt) << "a random seed";
    // Seed 0 is a seed like any other and not a sign for 'none'. The options also come in a
    // different order on each line, because the rule that ties --seed to --interleave and --repeat
    // must not depend on their order.
    EXPECT_EQ(Parsed({"--interleave", "--seed", "0", "--repeat=2"}).seed, 0U);
    EXPECT_EQ(Parsed({"--repeat=3", "--seed=18446744073709551615", "--interleave"}).seed,
              std::numeric_limits<std::uint64_t>::max());
}

// --help and --version answer whatever follows them and whatever the
// options before them say together; an option before them is still read.
TEST(ParseOptions, HelpAndVersionWinOverTheOtherOptions) {
    struct Case {
        std::vector<std::string_view> arguments;
        cli::Action action;
    };
    // Several of these would be errors by themselves: --interleave without --repeat,
    // --export-calls without --per-call, --all with --test. They pass because such rules between
    // options are not applied once help or version is asked for. '-h --bogus' passes for another
    // reason: what follows -h is not looked at.
    const Case cases[] = {
        {{"--help", "--interleave"}, cli::Action::help},
        {{"--interleave", "--help"}, cli::Action::help},
        {{"--version", "--export-calls", "x.csv"}, cli::Action::version},
        {{"--export-calls", "x.csv", "--version"}, cli::Action::version},
        {{"-h", "--bogus"}, cli::Action::help},
        {{"--help", "--all", "--test", "cbC3Scan"}, cli::Action::help},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(testing::PrintToString(each.arguments));
        EXPECT_EQ(Parsed(each.arguments).action, each.action);
    }
    // The reverse order fails, as arguments are read from left to right and the unknown option is
    // met first.
    EXPECT_EQ(UsageErrorOf({"--bogus", "--help"}), "unknown option '--bogus'");
}

TEST(ParseOptions, LoopTextIsConvertedOnlyForARun) {
    // Parsing keeps the text as it is, spaces included, and Parsed would report a failure if it
    // were refused there. The conversion error comes only when the settings are made.
    const Options options = Parsed({"--loops", " 25 "});
    EXPECT_THROW(cli::SettingsFrom(options), speedtest::EConvertError);
}

TEST(ParseOptions, ResultsOptionsReachTheOutputs) {
    // --compare is needed here, since --fail-if-slower is refused without something to compare
    // with. Its second value, 0, replaces 2.5 and is a limit of its own, not the absence of one.
    const Options options = Parsed({"--export-json", "-", "--export-csv=a.csv", "--compare",
                                    "base.json", "--fail-if-slower", "2.5", "--fail-if-slower=0"});
    // The dash is kept as a path like any other.
    EXPECT_EQ(options.outputs.exportJson, std::filesystem::path("-"));
    EXPECT_EQ(options.outputs.exportCsv, std::filesystem::path("a.csv"));
    EXPECT_EQ(options.outputs.compare, std::filesystem::path("base.json"));
    EXPECT_EQ(options.outputs.failIfSlowerPercent, 0.0);
    EXPECT_TRUE(cli::RunOptionsFrom(options).cpuTime) << "the exports hold processor times";
}

TEST(ParseOptions, TakesACallsFileWithPerCall) {
    const Options options = Parsed({"--export-calls", "calls.csv", "--per-call"});
    EXPECT_EQ(options.outputs.exportCalls, std::filesystem::path("calls.csv"));
    EXPECT_TRUE(options.outputs.AnyFile());
    EXPECT_THAT(cli::UsageText("x"), HasSubstr("  --export-calls FILE      with --per-call: every "
                                               "timed pass as a CSV row\n"));
}

// Both pictures take their file the same way: its format from its name.
TEST(ParseOptions, TakesAPictureBySvgOrPng) {
    for (const std::string option : {"--plot", "--plot-timeline"}) {
        SCOPED_TRACE(option);
        // Returns an empty text for an accepted value, so each line below can compare plain
        // strings. --per-call is always passed because --plot-timeline is refused without it;
        // --plot accepts it too.
        const auto problem = [&](std::string_view value) -> std::string {
            return UsageErrorOf({option, value, "--per-call"}).value_or("");
        };
        // The ending is matched without regard to case. A name that is only an ending, such as
        // '.PNG', is refused, and the message repeats the ending as it was typed.
        EXPECT_EQ(problem("p.SVG"), "");
        EXPECT_EQ(problem("p.pdf"), option + " file 'p.pdf' must end in .svg or .png");
        EXPECT_EQ(problem("runs/.PNG"), option + " file 'runs/.PNG' needs a name before .PNG");
        EXPECT_EQ(problem("-"), option + " cannot go to standard output: the picture's format "
                                         "comes from the file name's ending (.svg or .png)");
        EXPECT_EQ(problem(""), "option " + option + " needs a value");
    }
    EXPECT_EQ(Parsed({"--plot", "p.png"}).outputs.plot, std::filesystem::path("p.png"));
    EXPECT_EQ(Parsed({"--plot-timeline", "t.svg", "--per-call"}).outputs.plotTimeline,
              std::filesystem::path("t.svg"));
    EXPECT_THAT(cli::UsageText("x"), HasSubstr("  --plot FILE              a picture of"));
    EXPECT_THAT(cli::UsageText("x"), HasSubstr("  --plot-timeline FILE     with --per-call: a"));
}

// Outputs that would destroy the baseline or each other, by any path, are
// refused before the run; so is what cannot be written.
TEST(ParseOptions, RefusesOutputsThatShareAFileByAnyPath) {
    namespace fs = std::filesystem;
    // Real files are needed, because links can only be recognised as the same file by asking the
    // file system. The folder has a fixed name, so what a broken-off run left behind is removed
    // first; otherwise creating the links again would fail.
    const fs::path folder = fs::temp_directory_path() / "cli-options-output-conflicts";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Returns the full path as text, in the form in which the messages quote it.
    const auto in = [&](const char *name) { return (folder / name).string(); };
    std::ofstream(folder / "bl.json") << "{}";
    std::ofstream(folder / "a.json") << "{}";
    // Two equal names for one file, with no link to follow: comparing resolved paths would find
    // them different, so the check has to compare the files themselves.
    fs::create_hard_link(folder / "a.json", folder / "hard.json");
#ifndef _WIN32 // (symbolic links: not in the Windows build's library)
    // 'here' leads back to the folder itself, so here/bl.json and here/here/bl.json are both
    // bl.json.
    fs::create_directory_symlink(".", folder / "here");
    fs::create_symlink("bl.json", folder / "latest.json");
    // The target does not exist yet, but writing through the link would create new.json. It must
    // therefore clash with here/new.json although neither file can be looked up.
    fs::create_symlink("new.json", folder / "dangling.json");
#endif
    const std::string baseline = ": the run would replace what it compares with";

    // The arguments are owned strings because the paths are built while the table is filled; views
    // of them would dangle.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> message; // nothing when accepted
    };
    // Accepted cases stand among the refused ones to show that the check does not go too far:
    // latest.json.svg only begins like the link's name and is a file of its own. The messages name
    // the two options in a fixed order, not the order typed: --export-csv comes first on the
    // command line in one case, yet the text starts with --export-json.
    const Case cases[] = {
        {{"--compare", in("bl.json"), "--export-csv", in("bl.json")},
         "--export-csv file '" + in("bl.json") + "' is the --compare baseline '" + in("bl.json") +
             "'" + baseline},
        {{"--export-json", in("a.json"), "--export-csv", in("hard.json")},
         "--export-json and --export-csv name the same file '" + in("a.json") + "' (as '" +
             in("hard.json") + "')"},
#ifndef _WIN32
        {{"--compare", in("bl.json"), "--export-json", in("here/bl.json")},
         "--export-json file '" + in("here/bl.json") + "' is the --compare baseline '" +
             in("bl.json") + "'" + baseline},
        {{"--compare", in("here/here/bl.json"), "--plot", in("latest.json.svg")}, std::nullopt},
        {{"--compare", in("here/here/bl.json"), "--export-json", in("latest.json")},
         "--export-json file '" + in("latest.json") + "' is the --compare baseline '" +
             in("here/here/bl.json") + "'" + baseline},
        {{"--export-json", in("dangling.json"), "--export-csv", in("here/new.json")},
         "--export-json and --export-csv name the same file '" + in("dangling.json") + "' (as '" +
             in("here/new.json") + "')"},
#endif
        {{"--export-json", "-", "--export-csv", in("a.csv"), "--compare", in("bl.json")},
         std::nullopt},
#ifndef _WIN32
        // A terminal or /dev/null takes both; anything else is one output.
        {{"--export-json", "/dev/null", "--export-csv", "/dev/null"}, std::nullopt},
        // Standard output by any of its names is one output, as "-" is.
        {{"--export-csv", "/dev/fd/1", "--export-json", "-"},
         "--export-json and --export-csv both go to standard output ('-'); only one output can"},
        {{"--per-call", "--export-calls", "/proc/self/fd/1", "--export-json", "/dev//stdout"},
         "--export-json and --export-calls both go to standard output ('-'); only one output "
         "can"},
#endif
        {{"--export-csv", in("runs/x.csv")},
         "--export-csv file '" + in("runs/x.csv") + "' cannot be created: the folder '" +
             in("runs") + "' does not exist"},
    };
    for (const auto &[arguments, expected] : cases) {
        SCOPED_TRACE(arguments.back());
        // Builds the views the parser takes from the strings of the table, which outlive the call.
        // An expected nullopt means that the arguments must be accepted.
        EXPECT_EQ(UsageErrorOf({arguments.begin(), arguments.end()}), expected);
    }
    // Removes the symbolic links themselves and does not follow them, so 'here' cannot lead it
    // round in a circle.
    fs::remove_all(folder);
}

// The arguments may be views here, unlike in the test above, because every case is written with
// string literals, which last for the whole program.
struct UsageCase {
    std::vector<std::string_view> arguments;
    std::string message;
};

// Has no state of its own; it only gives the cases their parameter type. Each case runs as a
// separate test, so one failure does not hide the others.
class UsageErrors : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, NameTheProblem) {
    // Arguments that are wrongly accepted fail too, as an empty optional never equals a message.
    EXPECT_EQ(UsageErrorOf(GetParam().arguments), GetParam().message);
}

// Limits are tried just outside the range: 10001 for --repeat, 4096 for --cpu, and
// 18446744073709551616 for --seed, which is 2^64 and would become 0 if it wrapped round. Words and
// test ids must match in case, and numbers take neither a plus sign nor a 0x prefix. Where an
// option is repeated, the rules look at the last value: '--repeat 2 --repeat 1' counts as 1, too
// few for --interleave. A new rule in the parser needs its case here, with the full message.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(
        UsageCase{{"--loops"}, "option --loops needs a value"},
        UsageCase{{"--all=yes"}, "option --all takes no value"},
        UsageCase{{"-h=1"}, "option -h takes no value"}, UsageCase{{"-x"}, "unknown option '-x'"},
        UsageCase{{"--bogus=1"}, "unknown option '--bogus=1'"},
        UsageCase{{"cbC3Scan"}, "unknown option 'cbC3Scan'"},
        UsageCase{{"--csa", "Global"}, "unknown --csa mode 'Global' (per-test, global or none)"},
        UsageCase{{"--ad-buffer="}, "unknown --ad-buffer kind '' (static or dynamic)"},
        UsageCase{{"--test", "cbc3scan"}, "unknown test id 'cbc3scan' (see --list)"},
        UsageCase{{"--warmup", "-1"}, "invalid --warmup count '-1' (0 to 65535)"},
        UsageCase{{"--repeat=0"}, "invalid --repeat count '0' (1 to 10000)"},
        UsageCase{{"--repeat", "10001"}, "invalid --repeat count '10001' (1 to 10000)"},
        UsageCase{{"--device", "+1"}, "invalid --device index '+1' (0 to 31)"},
        UsageCase{{"--seed", "18446744073709551616", "--interleave", "--repeat", "2"},
                  "invalid --seed value '18446744073709551616' (0 to 18446744073709551615)"},
        UsageCase{{"--seed", "-1"}, "invalid --seed value '-1' (0 to 18446744073709551615)"},
        UsageCase{{"--seed=0x10"}, "invalid --seed value '0x10' (0 to 18446744073709551615)"},
        UsageCase{{"--seed="}, "invalid --seed value '' (0 to 18446744073709551615)"},
        UsageCase{{"--interleave=1"}, "option --interleave takes no value"},
        // The machine: a processor's number (whether it exists is the
        // system's to say, before the runs), a priority's word.
        UsageCase{{"--cpu", "-1"}, "invalid --cpu processor '-1' (0 to 4095)"},
        UsageCase{{"--cpu", "4096"}, "invalid --cpu processor '4096' (0 to 4095)"},
        UsageCase{{"--cpu=one"}, "invalid --cpu processor 'one' (0 to 4095)"},
        UsageCase{{"--cpu"}, "option --cpu needs a value"},
        UsageCase{{"--priority", "Realtime"},
                  "unknown --priority 'Realtime' (normal, high or realtime)"},
        UsageCase{{"--priority="}, "unknown --priority '' (normal, high or realtime)"},
        // The options of the results take no empty value, and a percentage
        // with a full stop.
        UsageCase{{"--export-json="}, "option --export-json needs a value"},
        UsageCase{{"--compare", ""}, "option --compare needs a value"},
        UsageCase{{"--fail-if-slower="}, "option --fail-if-slower needs a value"},
        UsageCase{{"--fail-if-slower", "-1"},
                  "bad --fail-if-slower value '-1' (a percentage, 0 or more, such as 5 or 2.5)"},
        UsageCase{{"--fail-if-slower", "5%"},
                  "bad --fail-if-slower value '5%' (a percentage, 0 or more, such as 5 or 2.5)"},
        UsageCase{{"--fail-if-slower", "nan"},
                  "bad --fail-if-slower value 'nan' (a percentage, 0 or more, such as 5 or 2.5)"},
        UsageCase{{"--fail-if-slower", "2,5"},
                  "bad --fail-if-slower value '2,5' (a percentage, 0 or more, such as 5 or 2.5)"},
        // A value that is another option is missing.
        UsageCase{{"--loops", "--all"}, "option --loops needs a value"},
        UsageCase{{"--test", "-h"}, "option --test needs a value"},
        UsageCase{{"--csa", "--"}, "option --csa needs a value"},
        // Contradicting options.
        UsageCase{{"--all", "--test", "cbC3Scan"}, "options --all and --test cannot be combined"},
        UsageCase{{"--test=cbC3Scan", "--all"}, "options --all and --test cannot be combined"},
        UsageCase{{"--fail-if-slower", "5"}, "--fail-if-slower needs --compare or --against"},
        UsageCase{{"--plot-timeline", "t.svg"}, "--plot-timeline needs --per-call"},
        UsageCase{{"--per-call", "--plot", "a.svg", "--plot-timeline", "./a.svg"},
                  "--plot and --plot-timeline name the same file 'a.svg' (as './a.svg')"},
        UsageCase{{"--interleave"}, "--interleave needs --repeat 2 or more"},
        UsageCase{{"--interleave", "--repeat", "2", "--repeat", "1"},
                  "--interleave needs --repeat 2 or more"},
        UsageCase{{"--seed", "7", "--repeat", "2"}, "--seed needs --interleave"},
        // Two libraries: enough runs for two on each side, and nothing that
        // would mix their times or compare with a third.
        UsageCase{{"--library="}, "option --library needs a value"},
        UsageCase{{"--against", "b.so"}, "--against needs --repeat 4 or more"},
        UsageCase{{"--against", "b.so", "--repeat", "3"}, "--against needs --repeat 4 or more"},
        UsageCase{{"--against", "b.so", "--repeat", "4", "--compare", "base.json"},
                  "--against and --compare cannot be combined"},
        UsageCase{{"--against", "b.so", "--repeat", "4", "--plot", "p.svg"},
                  "--plot cannot be used with --against (it would pool the two libraries' "
                  "times)"},
        UsageCase{{"--against", "b.so", "--repeat", "4", "--per-call", "--plot-timeline", "t.svg"},
                  "--plot-timeline cannot be used with --against (it would draw the two "
                  "libraries' calls in one lane)"},
        UsageCase{{"--export-json", "."}, "--export-json file '.' is a folder"},
        UsageCase{{"--export-json", "same.out", "--export-csv", "./same.out"},
                  "--export-json and --export-csv name the same file 'same.out' (as './same.out')"},
        UsageCase{{"--export-csv=-", "--export-json", "-"},
                  "--export-json and --export-csv both go to standard output ('-'); only one "
                  "output can"},
        // The calls file: of a per-call run, checked as every output is.
        UsageCase{{"--export-calls", "calls.csv"}, "--export-calls needs --per-call"},
        UsageCase{{"--per-call", "--export-calls", "."}, "--export-calls file '.' is a folder"},
        UsageCase{{"--per-call", "--export-calls", "same.out", "--export-csv", "./same.out"},
                  "--export-csv and --export-calls name the same file './same.out' (as "
                  "'same.out')"},
        UsageCase{{"--per-call", "--export-calls=-", "--export-json", "-"},
                  "--export-json and --export-calls both go to standard output ('-'); only one "
                  "output can"},
        UsageCase{{"--per-call", "--compare", "base.json", "--export-calls", "base.json"},
                  "--export-calls file 'base.json' is the --compare baseline 'base.json': the run "
                  "would replace what it compares with"},
        // The runner takes no operands.
        UsageCase{{"--", "--all"}, "unexpected argument '--all'"},
        UsageCase{{"--all", "--", "cbC3Scan"}, "unexpected argument 'cbC3Scan'"}));

} // namespace
