/*
 * Checks the metrics text mostly by parsing it back. Read turns the text into an Exposition and
 * reports each broken format rule it meets as a failure of the running test, so a test that calls
 * it checks the grammar along with its own figures. Context and ThreeRuns give the fixed input
 * from which the expected numbers can be worked out by hand. Where the spelling itself matters, as
 * for the decimal point, infinity and NaN, the tests search the raw text instead. The last test
 * joins the pieces that WriteMetrics hands out and compares them with the one string of Metrics.
 */
#include "metrics/metrics.h"
#include "test_support/results_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using speedtest::RunEnd;
using speedtest::RunResult;
using speedtest::TestResult;
using speedtest::TSpeedTestId;
using testing::ElementsAre;

// One sample line read back: its name, its labels unescaped, its value and
// anything after the value (a timestamp, which the file must not have).
struct Sample {
    std::string name;
    // Being a map, it compares equal whatever the order of the labels in the line.
    std::map<std::string, std::string> labels;
    double value = 0;
    // Keeps the space before it, and is empty when the line ends with the value.
    std::string rest;
};

// The file read back as the format's rules say, failing the test on a line
// that breaks them.
struct Exposition {
    std::map<std::string, std::string> types; // by family
    // Filled from the HELP lines, so that a TYPE line can be checked to come after its HELP.
    std::set<std::string> helped;
    // In the order of the text; the bound test indexes the buckets by that order.
    std::vector<Sample> samples;

    // The one sample of `name` with these labels (all of them).
    std::optional<double> Value(const std::string &name,
                                const std::map<std::string, std::string> &labels) const {
        // The labels must match as a whole: asking for `test` alone does not find a series that
        // also has `side`. The loop goes on after a match so that a duplicate series fails the
        // test. With no match the result is empty, which compares unequal to any number.
        std::optional<double> found;
        for (const Sample &sample : samples) {
            if (sample.name == name && sample.labels == labels) {
                EXPECT_FALSE(found) << "twice: " << name;
                found = sample.value;
            }
        }
        return found;
    }
};

// The family of a sample: a histogram's series by their suffixes.
std::string FamilyOf(const std::string &name, const std::map<std::string, std::string> &types) {
    for (const char *suffix : {"_bucket", "_sum", "_count"}) {
        const std::string end(suffix);
        if (name.size() > end.size() && name.ends_with(end)) {
            const std::string family = name.substr(0, name.size() - end.size());
            // The suffix is cut only when what remains was declared a histogram, so a gauge whose
            // own name ends in "_count" stays its own family. This needs the TYPE line to have
            // been read before the sample.
            if (types.contains(family) && types.at(family) == "histogram") {
                return family;
            }
        }
    }
    return name;
}

// One pass over the lines, using EXPECT throughout: googletest's ASSERT macros need a function
// returning void, and going on reports later broken lines too.
Exposition Read(const std::string &text) {
    Exposition read;
    // Checked on the whole text, because getline returns a last line without its line feed just
    // like the others.
    EXPECT_TRUE(text.ends_with("\n"));
    std::istringstream lines(text);
    std::string line;
    std::set<std::string> done; // families whose samples have ended
    std::string current;
    while (std::getline(lines, line)) {
        if (line.starts_with("# HELP ")) {
            // "# HELP " is seven characters long; the name runs from there to the next space.
            const std::string name = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_TRUE(read.helped.insert(name).second) << line;
            continue;
        }
        if (line.starts_with("# TYPE ")) {
            std::istringstream words(line.substr(7));
            std::string name;
            std::string type;
            words >> name >> type;
            EXPECT_TRUE(read.helped.contains(name)) << "TYPE before HELP: " << line;
            EXPECT_TRUE(read.types.emplace(name, type).second) << line;
            continue;
        }
        Sample sample;
        // The name ends at whichever comes first: the brace of a label set, or the space before
        // the value when there are no labels.
        std::size_t at = line.find_first_of("{ ");
        sample.name = line.substr(0, at);
        if (line[at] == '{') {
            ++at;
            while (line[at] != '}') {
                // At the top of each round `at` stands on the first character of a label's name.
                const std::size_t equals = line.find("=\"", at);
                const std::string label = line.substr(at, equals - at);
                std::string value;
                // An escaped quote does not end the value: the backslash branch steps onto the
                // quote and the loop's own increment steps past it before the condition looks
                // again.
                for (at = equals + 2; line[at] != '"'; ++at) {
                    if (line[at] == '\\') {
                        ++at;
                        value += line[at] == 'n' ? '\n' : line[at];
                        // The format knows just these three escapes in a label value; another
                        // character after a backslash fails here.
                        EXPECT_TRUE(line[at] == 'n' || line[at] == '\\' || line[at] == '"') << line;
                    } else {
                        value += line[at];
                    }
                }
                sample.labels[label] = value;
                // From the closing quote, two steps lead over the comma to the next label's name,
                // one step leads to the closing brace.
                at += line[at + 1] == ',' ? 2U : 1U;
            }
            ++at;
        }
        EXPECT_EQ(line[at], ' ') << line;
        std::istringstream valueText(line.substr(at + 1));
        std::string value;
        valueText >> value;
        sample.value = value == "+Inf" ? INFINITY : std::stod(value);
        std::getline(valueText, sample.rest);
        const std::string family = FamilyOf(sample.name, read.types);
        EXPECT_TRUE(read.types.contains(family)) << "no TYPE before " << line;
        EXPECT_TRUE(family.starts_with("ostrel_speedtest_")) << line;
        // A family's samples must stand together. When the family changes, the one just left goes
        // into `done`, and meeting it again later is a failure. The first change inserts the empty
        // name, which matches no family.
        if (family != current) {
            EXPECT_FALSE(done.contains(family)) << "a family in two places: " << line;
            done.insert(current);
            current = family;
        }
        read.samples.push_back(std::move(sample));
    }
    return read;
}

// Times go in as milliseconds and come out of the metrics as seconds, so expected values are a
// thousandth of these. Without `passMs` the test has no per-call times and hence no histogram.
TestResult Result(TSpeedTestId id, long double averageMs, std::uint32_t errors = 0,
                  std::vector<double> passMs = {}) {
    return TestResult{id, 4, averageMs, errors, std::move(passMs), std::nullopt, std::nullopt};
}

exports::RunContext Context() {
    exports::RunContext context;
    // The 250 ms show that the fraction of a second survives: 1766140800.25 is exact as a double,
    // so it can be compared with EXPECT_EQ.
    context.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1766140800250));
    context.settings.LoopCount = 4;
    context.settings.CsaMode = speedtest::TCsaMode::csaGlobal;
    context.settings.AdBufferKind = speedtest::TAdBufferKind::abDynamic;
    // With an empty name for the only library, the series carry no `side` label. The `library`
    // label is expected to hold the file name without its directory.
    context.deviceLibraries.push_back(
        {"", {"/opt/lab/libkorvan.so.1", 100, "", std::string(64, 'a'), std::nullopt}, {}});
    return context;
}

// Three runs of two tests, the first with per-call times.
std::vector<RunResult> ThreeRuns() {
    // In microseconds 125, 125.1 and 249.9: the first two belong to the bucket up to 187.5, the
    // third to the one up to 312.5. The third run below has 15 s and 0.5 us instead, and lacks
    // cbC3Scan, so the two tests differ in their number of runs.
    const std::vector<double> passes = {0.125, 0.1251, 0.2499};
    return {
        RunResult{RunEnd::completed,
                  {Result(TSpeedTestId::cbDACDirect1, 0.125L, 0, passes),
                   Result(TSpeedTestId::cbC3Scan, 1.0L, 0x10)}},
        RunResult{RunEnd::completed,
                  {Result(TSpeedTestId::cbDACDirect1, 0.5L, 0, passes),
                   Result(TSpeedTestId::cbC3Scan, 2.0L, 0x02)}},
        RunResult{RunEnd::completed,
                  {Result(TSpeedTestId::cbDACDirect1, 0.25L, 0, {15000.0, 0.0005})}},
    };
}

// Spelled out instead of taken from metrics::kPrefix, so a changed prefix fails these tests.
const std::string kFamily = "ostrel_speedtest_";

TEST(Metrics, EachTestsFiguresAndTheRunsInfoAsFamiliesWithHelpAndType) {
    const Exposition read = Read(metrics::Metrics(Context(), test_support::ResultsOf(ThreeRuns())));
    // The whole map is compared, so an additional family fails as well as a missing one.
    EXPECT_EQ(read.types, (std::map<std::string, std::string>{
                              {kFamily + "info", "gauge"},
                              {kFamily + "last_run_timestamp_seconds", "gauge"},
                              {kFamily + "call_average_seconds", "gauge"},
                              {kFamily + "errors", "gauge"},
                              {kFamily + "runs_total", "counter"},
                              {kFamily + "call_duration_seconds", "histogram"},
                          }));
    // Read has checked that each TYPE has its HELP; equal counts then mean that no HELP stands
    // without a TYPE.
    EXPECT_EQ(read.helped.size(), read.types.size());
    for (const Sample &sample : read.samples) {
        EXPECT_EQ(sample.rest, "") << sample.name << ": no timestamp";
    }
    EXPECT_EQ(read.Value(kFamily + "info", {{"version", OSTREL_VERSION},
                                            {"library", "libkorvan.so.1"},
                                            {"sha256", std::string(64, 'a')},
                                            {"loop_count", "4"},
                                            {"csa_mode", "global"},
                                            {"ad_buffer", "dynamic"}}),
              1);
    EXPECT_EQ(read.Value(kFamily + "last_run_timestamp_seconds", {}), 1766140800.25);
    // The median of the runs' averages, in seconds.
    EXPECT_DOUBLE_EQ(*read.Value(kFamily + "call_average_seconds", {{"test", "cbDACDirect1"}}),
                     0.00025);
    // For two runs the median is the mean of both: 1 ms and 2 ms give 1.5 ms.
    EXPECT_DOUBLE_EQ(*read.Value(kFamily + "call_average_seconds", {{"test", "cbC3Scan"}}), 0.0015);
    EXPECT_EQ(read.Value(kFamily + "errors", {{"test", "cbDACDirect1"}}), 0);
    // The runs have 0x10 and 0x02, which share no bit; 0x12 shows that the figure covers both runs
    // and not one of them.
    EXPECT_EQ(read.Value(kFamily + "errors", {{"test", "cbC3Scan"}}), 0x12);
    EXPECT_EQ(read.Value(kFamily + "runs_total", {{"test", "cbDACDirect1"}}), 3);
    EXPECT_EQ(read.Value(kFamily + "runs_total", {{"test", "cbC3Scan"}}), 2);
}

TEST(Metrics, TheHistogramCountsEveryPooledCallInItsBucket) {
    // Buckets are cumulative, each counting the calls at or below its bound, so the counts climb
    // 1, 5, 7, 8 from bound to bound and +Inf equals the total.
    const Exposition read = Read(metrics::Metrics(Context(), test_support::ResultsOf(ThreeRuns())));
    const std::string bucket = kFamily + "call_duration_seconds_bucket";
    // `le` is matched as text, so these lookups also pin its spelling: 62.5 us has to be
    // "0.0000625", not "6.25e-05".
    const auto at = [&](const std::string &le) {
        return read.Value(bucket, {{"test", "cbDACDirect1"}, {"le", le}});
    };
    EXPECT_EQ(at("0.000001"), 1);  // 0.5 us
    EXPECT_EQ(at("0.0000625"), 1); // none below a microframe else
    EXPECT_EQ(at("0.0001875"), 5); // the 125 us calls of two runs
    EXPECT_EQ(at("0.0003125"), 7);
    EXPECT_EQ(at("10"), 7);
    EXPECT_EQ(at("20"), 8); // the 15-second call
    EXPECT_EQ(at("+Inf"), 8);
    EXPECT_EQ(read.Value(kFamily + "call_duration_seconds_count", {{"test", "cbDACDirect1"}}), 8);
    // The third run gives 15 s plus 0.5 us; the three passes add up to 0.5 ms and occur in two
    // runs, which adds 0.001 s.
    EXPECT_NEAR(*read.Value(kFamily + "call_duration_seconds_sum", {{"test", "cbDACDirect1"}}),
                15.0000005 + 2 * (0.000125 + 0.0001251 + 0.0002499), 1e-9);
    std::size_t buckets = 0;
    for (const Sample &sample : read.samples) {
        buckets += sample.name == bucket ? 1U : 0U;
        if (sample.name.starts_with(kFamily + "call_duration")) {
            EXPECT_NE(sample.labels.at("test"), "cbC3Scan") << "a histogram without per-call times";
        }
    }
    // One more than the bounds, for +Inf; only one of the two tests has a histogram.
    EXPECT_EQ(buckets, std::size(metrics::kCallBucketBoundsMicroseconds) + 1);
}

// A call exactly at a bound is in its bucket (le: less or equal), one a
// hair above it in the next: the pooled store's buckets do not blur the
// bounds.
TEST(Metrics, ACallAtABoundIsInItsBucketAndOneJustAboveInTheNext) {
    const auto &bounds = metrics::kCallBucketBoundsMicroseconds;
    // Strictly rising bounds are what the expected counts below rest on.
    for (std::size_t i = 0; i + 1 < std::size(bounds); ++i) {
        EXPECT_LT(bounds[i], bounds[i + 1]);
    }
    for (std::size_t i = 0; i < std::size(bounds); ++i) {
        const double boundMs = bounds[i] / 1000;
        // The second call lies 1/256, about 0.4 %, above the bound. The closest neighbours, 1937.5
        // and 2062.5, are over 6 % apart, so it falls in the very next bucket.
        const std::vector<RunResult> runs{RunResult{
            RunEnd::completed,
            {Result(TSpeedTestId::cbDACDirect1, 1, 0, {boundMs, boundMs * (1 + 1.0 / 256)})}}};
        const Exposition read = Read(metrics::Metrics(Context(), test_support::ResultsOf(runs)));
        std::vector<double> counts;
        for (const Sample &sample : read.samples) {
            if (sample.name == kFamily + "call_duration_seconds_bucket") {
                counts.push_back(sample.value);
            }
        }
        // An ASSERT, because the lines below index `counts` and must not run past its end.
        ASSERT_EQ(counts.size(), std::size(bounds) + 1);
        EXPECT_EQ(counts[i], 1) << "bound " << bounds[i];
        // Cumulative, so the next bucket holds both calls; for the last bound that is +Inf.
        EXPECT_EQ(counts[i + 1], 2) << "bound " << bounds[i];
        EXPECT_EQ(i == 0 ? 0 : counts[i - 1], 0) << "bound " << bounds[i];
    }
}

TEST(Metrics, TwoLibrariesGiveEachSideItsSeriesAndItsInfo) {
    exports::RunContext context = Context();
    context.deviceLibraries = {
        {"A", {"/lab/a/libkorvan.so.1", 1, "", "aa", std::nullopt}, {}},
        {"B", {"/lab/b/libkorvan-2.so.1", 1, "", "bb", std::nullopt}, {}},
    };
    // The first run counts for side A and the second for B, as the two averages expected below
    // show.
    const std::vector<RunResult> runs{
        RunResult{RunEnd::completed, {Result(TSpeedTestId::cbDACDirect1, 1, 0, {1.0})}},
        RunResult{RunEnd::completed, {Result(TSpeedTestId::cbDACDirect1, 2, 0, {2.0})}},
    };
    const Exposition read =
        Read(metrics::Metrics(context, test_support::ResultsOf(runs, {"A", "B"})));
    EXPECT_EQ(
        read.Value(kFamily + "call_average_seconds", {{"test", "cbDACDirect1"}, {"side", "A"}}),
        0.001);
    EXPECT_EQ(
        read.Value(kFamily + "call_average_seconds", {{"test", "cbDACDirect1"}, {"side", "B"}}),
        0.002);
    // One call, not two: the sides' calls are not pooled.
    EXPECT_EQ(read.Value(kFamily + "call_duration_seconds_count",
                         {{"test", "cbDACDirect1"}, {"side", "B"}}),
              1);
    std::vector<std::string> libraries;
    for (const Sample &sample : read.samples) {
        if (sample.name == kFamily + "info") {
            libraries.push_back(sample.labels.at("side") + " " + sample.labels.at("library") + " " +
                                sample.labels.at("sha256"));
        }
    }
    EXPECT_THAT(libraries, ElementsAre("A libkorvan.so.1 aa", "B libkorvan-2.so.1 bb"));
}

TEST(Metrics, NumbersKeepAFullStopWhateverTheLocale) {
    // A null return means that the locale is missing and nothing was changed. German writes a
    // decimal comma.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    const std::string text = metrics::Metrics(Context(), test_support::ResultsOf(ThreeRuns()));
    // Set back before the checks, since the locale holds for the whole process and std::stod in
    // Read follows it.
    std::setlocale(LC_ALL, "C");
    EXPECT_THAT(text, testing::HasSubstr("{test=\"cbDACDirect1\"} 0.00025\n"));
    EXPECT_THAT(text, testing::HasSubstr("le=\"0.0000625\"}"));
    // A comma between labels is followed by a label's name, so ",0" could only come from a number
    // such as 0,00025.
    EXPECT_THAT(text, testing::Not(testing::HasSubstr(",0")));
}

TEST(Metrics, AnAverageThatIsNoNumberIsWrittenAsTheFormatSpellsIt) {
    const std::vector<RunResult> runs{
        RunResult{RunEnd::completed,
                  {Result(TSpeedTestId::cbDACDirect1, std::numeric_limits<long double>::infinity()),
                   Result(TSpeedTestId::cbC3Scan, std::numeric_limits<long double>::quiet_NaN())}}};
    // Checked as text, because NaN equals nothing, not even itself, once it is read back as a
    // number.
    const std::string text = metrics::Metrics(Context(), test_support::ResultsOf(runs));
    EXPECT_THAT(text, testing::HasSubstr("call_average_seconds{test=\"cbDACDirect1\"} +Inf\n"));
    EXPECT_THAT(text, testing::HasSubstr("call_average_seconds{test=\"cbC3Scan\"} NaN\n"));
}

TEST(Metrics, LabelValuesAreEscapedAndMadeUtf8) {
    // Bad bytes are replaced one for one: the two bytes left of a three-byte sequence become two
    // U+FFFD (EF BF BD), not one.
    const std::pair<std::string, std::string> cases[] = {
        {"libkorvan.so.1", "libkorvan.so.1"},
        {R"(C:\lab\korvan.dll)", R"(C:\\lab\\korvan.dll)"},
        {"say \"hi\"", R"(say \"hi\")"},
        {"two\nlines", R"(two\nlines)"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"}, // UTF-8 kept
        {"caf\xE9", "caf\xEF\xBF\xBD"},                           // a Latin-1 byte
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},         // a sequence cut short
    };
    for (const auto &[value, escaped] : cases) {
        EXPECT_EQ(metrics::EscapedLabelValue(value), escaped) << value;
    }
}

TEST(Metrics, ALibraryFileNameIsEscapedInTheInfo) {
    exports::RunContext context = Context();
    const std::filesystem::path library = "/lab/odd \"name\"\\\n.so";
    context.deviceLibraries.front().identity.path = library;
    // Windows takes the backslash for a separator (and allows none of the
    // three in a file name): there only the part after it is the name.
    const std::string fileName = library.filename().string();
#ifndef _WIN32
    ASSERT_EQ(fileName, "odd \"name\"\\\n.so");
#endif
    // A round trip: Read undoes the escapes, so the label must equal the plain name. A raw line
    // feed would split the sample line in two.
    const Exposition read = Read(metrics::Metrics(context, test_support::ResultsOf(ThreeRuns())));
    for (const Sample &sample : read.samples) {
        if (sample.name == kFamily + "info") {
            EXPECT_EQ(sample.labels.at("library"), fileName);
        }
    }
}

// Every test on two libraries, each with a histogram: a file of more than
// one piece, each ending a line.
TEST(Metrics, ComesInPiecesOfWholeLinesThatMakeTheWholeText) {
    RunResult a{RunEnd::completed, {}};
    for (std::size_t index = 0; index < speedtest::kSpeedTestCount; ++index) {
        // The cast relies on the ids running from 0 to kSpeedTestCount - 1 without gaps.
        a.tests.push_back(Result(static_cast<TSpeedTestId>(index), 1, 0, {0.125, 0.25, 1.0}));
    }
    const results::Results results = test_support::ResultsOf({a, a}, {"A", "B"});
    std::vector<std::string> pieces;
    metrics::WriteMetrics(Context(), results,
                          [&](std::string_view piece) { pieces.emplace_back(piece); });
    EXPECT_GT(pieces.size(), 1U);
    std::string joined;
    for (const std::string &piece : pieces) {
        EXPECT_TRUE(piece.ends_with("\n"));
        // Allows 1 KiB beyond 64 KiB, as a piece has to end with a whole line.
        EXPECT_LE(piece.size(), 65 * 1024);
        joined += piece;
    }
    EXPECT_EQ(joined, metrics::Metrics(Context(), results));
    // One info, as Context names a single library even though the results have two sides, and one
    // timestamp. Each test and side adds its average, errors and runs, then 40 bounds, +Inf, _sum
    // and _count: 46 series.
    EXPECT_EQ(Read(joined).samples.size(),
              1 + 1 +
                  2 * speedtest::kSpeedTestCount *
                      (3 + std::size(metrics::kCallBucketBoundsMicroseconds) + 3));
}

} // namespace
