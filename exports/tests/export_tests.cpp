/*
 * Checks the JSON and CSV exports against results built by hand. Small helpers make test results,
 * runs and a context with round figures, so that expected means and deviations can be worked out
 * on paper. Most JSON checks parse the text and look at fields and entry order, while the CSV,
 * number format and layout checks look at the text itself. The layout test compares whole exports
 * with committed files, so a change to its fixture needs new files as well.
 */
#include "exports/export.h"
#include "test_support/results_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace {

using nlohmann::json;
using speedtest::RunEnd;
using speedtest::RunResult;
using speedtest::TestResult;
using speedtest::TSpeedTestId;
using testing::ElementsAre;

// The 4 comes out as "iterations", and the 0.01 ms of processor time as a "cpu_time" of 10
// microseconds. Without perCall the entry has no min, median, p99 or max.
TestResult Result(TSpeedTestId id, long double averageMs, std::uint32_t errors = 0,
                  std::optional<speedtest::PassSpread> perCall = std::nullopt) {
    return TestResult{id, 4, averageMs, errors, {}, perCall, 0.01};
}

// Leaves the device index, the interleave seed and the list of device libraries unset, so that
// tests can check what is written without them or set their own.
exports::RunContext Context(unsigned repeat) {
    exports::RunContext context;
    context.date = "2026-12-15T10:04:05+01:00";
    context.hostName = "lab-7";
    context.executable = "ostrel-speedtest-cli";
    context.cpuCount = 2;
    context.buildType = "release";
    context.deviceLibrary = "/opt/ostrel/lib/libkorvan.so.1";
    context.simulatorSettings = {{{"KORVAN_SIM_LATENCY", "usb-full-speed"}}};
    context.settings.LoopCount = 4;
    context.repeat = repeat;
    context.perCall = true;
    return context;
}

// Two runs of two tests; the first test with per-call times.
std::vector<RunResult> TwoRuns() {
    // 0.125 and 0.375 are exact in binary and average 0.25 ms, so the first test's mean is 250
    // microseconds. The second test averages 1.5 ms and has errors in its first run only.
    return {
        RunResult{RunEnd::completed,
                  {Result(TSpeedTestId::cbDACDirect1, 0.125L, 0, {{0.124, 0.1255, 0.5, 0.5}}),
                   Result(TSpeedTestId::cbC3Scan, 1.0L, 0x10)}},
        RunResult{RunEnd::completed,
                  {Result(TSpeedTestId::cbDACDirect1, 0.375L, 0, {{0.37, 0.375, 0.38, 0.38}}),
                   Result(TSpeedTestId::cbC3Scan, 2.0L)}},
    };
}

// Keeps the order of the entries, which is what the callers check. An entry without a name throws
// and fails the test.
std::vector<std::string> Names(const json &benchmarks) {
    std::vector<std::string> names;
    for (const json &entry : benchmarks) {
        names.push_back(entry["name"].get<std::string>());
    }
    return names;
}

TEST(JsonExportTest, HoldsTheContextOfTheRun) {
    const json context =
        json::parse(exports::JsonExport(Context(2), test_support::ResultsOf(TwoRuns())))["context"];
    EXPECT_EQ(context["date"], "2026-12-15T10:04:05+01:00");
    EXPECT_EQ(context["host_name"], "lab-7");
    EXPECT_EQ(context["num_cpus"], 2);
    EXPECT_EQ(context["library_build_type"], "release");
    EXPECT_EQ(context["device_library"], "/opt/ostrel/lib/libkorvan.so.1");
    // A list made up of pairs that start with a string becomes a JSON object here, so this expects
    // a name with its value, not nested arrays.
    EXPECT_EQ(context["simulator"], json({{"KORVAN_SIM_LATENCY", "usb-full-speed"}}));
    EXPECT_EQ(context["loop_count"], 4);
    // Context sets neither this nor the buffer kind, so the words are those of the settings'
    // defaults.
    EXPECT_EQ(context["csa_mode"], "global");
    EXPECT_EQ(context["ad_buffer"], "dynamic");
    EXPECT_EQ(context["repeat"], 2);
    EXPECT_EQ(context["warmup"], 0);
    EXPECT_EQ(context["per_call"], true);
    // Two plain strings make a JSON array, one end per run in run order.
    EXPECT_EQ(context["run_ends"], json({"completed", "completed"}));
    // An optional part that is not set leaves its key out altogether; it is not written as null.
    EXPECT_FALSE(context.contains("device_index"));
    EXPECT_FALSE(context.contains("interleave_seed")) << "the runs took catalogue order";
    EXPECT_FALSE(context.contains("interleave_seed_text"));
}

// Each library with its identity; one compared with another has its side.
// What could not be read of a file stays empty, its size null; a file
// version and the simulator's settings file only where there is one.
TEST(JsonExportTest, HoldsTheIdentityOfEachDeviceLibrary) {
    exports::RunContext context = Context(1);
    context.deviceLibraries = {
        {"A",
         {"/opt/ostrel/lib/libkorvan.so.1", 1286272, "2026-12-15T21:04:05Z",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "5.2.0.17"},
         exports::LibraryIdentity{"/opt/ostrel/lib/korvan-sim.ini", 25, "", "e3b0", std::nullopt}},
        {"B", {"/gone/libkorvan.so.1", std::nullopt, "", "", std::nullopt}, std::nullopt},
    };
    const json libraries = json::parse(exports::JsonExport(
        context, test_support::ResultsOf(TwoRuns())))["context"]["device_libraries"];
    // Comparing whole objects also catches keys that should not be there. The settings file was
    // given a size of 25, yet only its path and hash are expected, and B has neither a file
    // version nor a settings file.
    EXPECT_EQ(libraries, json::parse(R"([
        {"side": "A", "path": "/opt/ostrel/lib/libkorvan.so.1", "size": 1286272,
         "modified": "2026-12-15T21:04:05Z",
         "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "file_version": "5.2.0.17",
         "simulator_settings_file": {"path": "/opt/ostrel/lib/korvan-sim.ini", "sha256": "e3b0"}},
        {"side": "B", "path": "/gone/libkorvan.so.1", "size": null, "modified": "",
         "sha256": ""}])"));

    context.deviceLibraries = {
        {"", {"/opt/ostrel/lib/libkorvan.so.1", 3, "", "", std::nullopt}, std::nullopt}};
    const json one = json::parse(exports::JsonExport(
        context, test_support::ResultsOf(TwoRuns())))["context"]["device_libraries"];
    // An assertion, because indexing a constant JSON array past its end is undefined: the test
    // must stop here if the list is empty.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FALSE(one[0].contains("side")) << "one library has no side";
}

// Interleaved runs take their tests in different orders: the entries follow
// each run's, the aggregates are each test's own, and the context holds the
// seed that gives the orders again, in full.
TEST(JsonExportTest, InterleavedRunsKeepEachTestsFiguresAndTheSeed) {
    exports::RunContext context = Context(2);
    // The largest seed there is: passing it through a signed integer or a double on the way would
    // change it.
    context.interleaveSeed = std::numeric_limits<std::uint64_t>::max();
    std::vector<RunResult> runs = TwoRuns();
    // The second run now takes cbC3Scan first, so that test finishes its last run before
    // cbDACDirect1 does and its aggregates come first.
    std::swap(runs[1].tests[0], runs[1].tests[1]);
    const json exported = json::parse(exports::JsonExport(context, test_support::ResultsOf(runs)));
    EXPECT_EQ(exported["context"]["interleave_seed"].get<std::uint64_t>(),
              std::numeric_limits<std::uint64_t>::max());
    const json &benchmarks = exported["benchmarks"];
    EXPECT_THAT(Names(benchmarks),
                ElementsAre("cbDACDirect1", "cbC3Scan", "cbC3Scan", "cbC3Scan_mean",
                            "cbC3Scan_median", "cbC3Scan_stddev", "cbC3Scan_cv", "cbDACDirect1",
                            "cbDACDirect1_mean", "cbDACDirect1_median", "cbDACDirect1_stddev",
                            "cbDACDirect1_cv"));
    EXPECT_EQ(benchmarks[2]["repetition_index"], 1);
    // The mean of cbC3Scan's 1.0 and 2.0 ms. Pairing the runs by position instead of by test would
    // mix in the other test's times.
    EXPECT_DOUBLE_EQ(benchmarks[3]["real_time"].get<double>(), 1500.0);
    EXPECT_EQ(benchmarks[7]["repetition_index"], 1);
    // The mean of 125 and 375 microseconds, the same as without interleaving.
    EXPECT_DOUBLE_EQ(benchmarks[8]["real_time"].get<double>(), 250.0);
}

// The seed also as text, which readers that take every number as a double
// (jq, JavaScript) read back exactly: the number field gives them another
// seed above 2^53.
TEST(JsonExportTest, HoldsTheSeedAsTextThatReadsBackExactly) {
    // Zero is a seed like any other and must be written, not taken for a missing one. The third
    // value is above 2^63, so a signed 64-bit number could not hold it.
    const std::pair<std::uint64_t, const char *> cases[] = {
        {0, "0"},
        {9007199254740993U, "9007199254740993"}, // 2^53 + 1, the first a double misses
        {9386239678099239722U, "9386239678099239722"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto &[seed, text] : cases) {
        SCOPED_TRACE(text);
        exports::RunContext context = Context(2);
        context.interleaveSeed = seed;
        const json exported = json::parse(
            exports::JsonExport(context, test_support::ResultsOf(TwoRuns())))["context"];
        EXPECT_EQ(exported["interleave_seed_text"], text);
        EXPECT_EQ(exported["interleave_seed"].get<std::uint64_t>(), seed) << "kept for its readers";
    }
}

TEST(JsonExportTest, WritesOneEntryPerTestPerRunAndTheAggregatesAfterEachTestsLastRun) {
    const json benchmarks = json::parse(
        exports::JsonExport(Context(2), test_support::ResultsOf(TwoRuns())))["benchmarks"];
    // A test's aggregates follow its own last run, not the end of the file, so cbDACDirect1's four
    // stand before cbC3Scan's second entry.
    EXPECT_THAT(Names(benchmarks),
                ElementsAre("cbDACDirect1", "cbC3Scan", "cbDACDirect1", "cbDACDirect1_mean",
                            "cbDACDirect1_median", "cbDACDirect1_stddev", "cbDACDirect1_cv",
                            "cbC3Scan", "cbC3Scan_mean", "cbC3Scan_median", "cbC3Scan_stddev",
                            "cbC3Scan_cv"));

    const json &first = benchmarks[0];
    EXPECT_EQ(first["run_name"], "cbDACDirect1");
    EXPECT_EQ(first["run_type"], "iteration");
    EXPECT_EQ(first["repetitions"], 2);
    EXPECT_EQ(first["repetition_index"], 0);
    EXPECT_EQ(first["iterations"], 4);
    // Exact equality holds because 0.125 and 125 are both exact in binary; 0.01 ms is not, so the
    // processor time below is compared with a small tolerance.
    EXPECT_EQ(first["real_time"].get<double>(), 125.0);
    EXPECT_DOUBLE_EQ(first["cpu_time"].get<double>(), 10.0);
    EXPECT_EQ(first["time_unit"], "us");
    EXPECT_EQ(first["errors"], 0);
    // The per-call figures in microseconds.
    EXPECT_DOUBLE_EQ(first["min"].get<double>(), 124.0);
    EXPECT_DOUBLE_EQ(first["median"].get<double>(), 125.5);
    EXPECT_DOUBLE_EQ(first["p99"].get<double>(), 500.0);
    EXPECT_DOUBLE_EQ(first["max"].get<double>(), 500.0);

    const json &c3 = benchmarks[1];
    // The error value 0x10 is written as a plain decimal number.
    EXPECT_EQ(c3["errors"], 16);
    EXPECT_FALSE(c3.contains("median")) << "no per-call figures without per-call times";
    EXPECT_EQ(benchmarks[2]["repetition_index"], 1);

    const json &mean = benchmarks[3];
    EXPECT_EQ(mean["run_name"], "cbDACDirect1");
    EXPECT_EQ(mean["run_type"], "aggregate");
    EXPECT_EQ(mean["aggregate_name"], "mean");
    EXPECT_EQ(mean["aggregate_unit"], "time");
    // For an aggregate this is the number of runs summed up, 2, and not the 4 passes of each run.
    EXPECT_EQ(mean["iterations"], 2);
    EXPECT_DOUBLE_EQ(mean["real_time"].get<double>(), 250.0);
    // With two runs the median is the midpoint of both, the same 250 as the mean.
    EXPECT_DOUBLE_EQ(benchmarks[4]["real_time"].get<double>(), 250.0);
    // The sample deviation, dividing by n - 1: the runs lie 125 either side of 250, so it is the
    // square root of 31250 / 1, about 176.78, which is 250 over the root of 2.
    EXPECT_NEAR(benchmarks[5]["real_time"].get<double>(), 250.0 / std::sqrt(2.0), 1e-9);
    EXPECT_EQ(benchmarks[6]["aggregate_unit"], "percentage");
    // The deviation over the mean, 176.78 / 250, or about 0.707. It is written as that fraction,
    // not as 70.7, although the unit reads "percentage", and it is not scaled to microseconds.
    EXPECT_NEAR(benchmarks[6]["real_time"].get<double>(), 1.0 / std::sqrt(2.0), 1e-12);
    // Entry 9 is cbC3Scan_median, the midpoint of 1000 and 2000 microseconds.
    EXPECT_DOUBLE_EQ(benchmarks[9]["real_time"].get<double>(), 1500.0);
}

// Two libraries run against each other, A B B A: each side's results are a
// family instance of their own, counted and summed up on their own, so
// that compare.py's "filters" can set one against the other.
TEST(JsonExportTest, NamesEachSidesResultsAfterItsLibrary) {
    exports::RunContext context = Context(4);
    std::vector<RunResult> runRecords = TwoRuns();
    // Runs three and four repeat runs two and one. With the sides A B B A given below, A has both
    // 0.125 ms runs and B both 0.375 ms runs, so a mean that mixed the sides would show up as 250.
    runRecords.push_back(runRecords[1]);
    runRecords.push_back(runRecords[0]);
    for (RunResult &run : runRecords) {
        run.tests.pop_back(); // cbDACDirect1 only
    }
    const results::Results runs = test_support::ResultsOf(runRecords, {"A", "B", "B", "A"});
    const json benchmarks = json::parse(exports::JsonExport(context, runs))["benchmarks"];
    // B has its last run third, so its aggregates come before A's second entry.
    EXPECT_THAT(Names(benchmarks),
                ElementsAre("cbDACDirect1/A", "cbDACDirect1/B", "cbDACDirect1/B",
                            "cbDACDirect1/B_mean", "cbDACDirect1/B_median", "cbDACDirect1/B_stddev",
                            "cbDACDirect1/B_cv", "cbDACDirect1/A", "cbDACDirect1/A_mean",
                            "cbDACDirect1/A_median", "cbDACDirect1/A_stddev", "cbDACDirect1/A_cv"));
    // Reads whole-number fields as doubles too, so one helper serves for indexes and times.
    const auto field = [&](std::size_t entry, const char *name) {
        return benchmarks[entry][name].get<double>();
    };
    EXPECT_EQ(benchmarks[0]["run_name"], "cbDACDirect1/A");
    EXPECT_EQ(field(0, "per_family_instance_index"), 0);
    EXPECT_EQ(field(1, "per_family_instance_index"), 1);
    // Both sides are one family, the test; only the instance index tells them apart.
    EXPECT_EQ(field(0, "family_index"), field(1, "family_index"));
    EXPECT_EQ(field(2, "repetition_index"), 1);
    // Counts B's own two runs, not the four of the whole session.
    EXPECT_EQ(field(2, "repetitions"), 2);
    EXPECT_EQ(field(3, "per_family_instance_index"), 1);
    EXPECT_DOUBLE_EQ(field(3, "real_time"), 375.0) << "B's runs were the 0.375 ms ones";
    EXPECT_DOUBLE_EQ(field(8, "real_time"), 125.0) << "A's the 0.125 ms ones";
    // The leading line break ties the match to the start of a row. The first such row is B's first
    // run: 2 repetitions, index 0.
    EXPECT_THAT(exports::CsvExport(runs),
                testing::HasSubstr("\r\ncbDACDirect1/B,cbDACDirect1/B,iteration,2,0,"));
}

TEST(JsonExportTest, WritesNoAggregatesForOneRun) {
    std::vector<RunResult> runs = TwoRuns();
    // Drops the second run, as a deviation needs at least two.
    runs.pop_back();
    const json benchmarks =
        json::parse(exports::JsonExport(Context(1), test_support::ResultsOf(runs)))["benchmarks"];
    EXPECT_THAT(Names(benchmarks), ElementsAre("cbDACDirect1", "cbC3Scan"));
}

// The exports tell what standard output told: aggregates only where it
// printed a summary (every run completed), and per test as many
// repetitions as the runs it finished in.
TEST(ExportAfterAnEarlyEnd, HoldsNoAggregatesAndTheRepetitionsThatRan) {
    // The first two runs finish both tests, so the cases differ only in how the third one ends.
    const auto threeRunsEndingWith = [](RunResult last) {
        std::vector<RunResult> runs = TwoRuns();
        runs.push_back(std::move(last));
        return runs;
    };
    struct EarlyEndCase {
        const char *name;
        std::vector<RunResult> runs;
        std::vector<int> repetitions; // of each entry, in order
        bool aggregates;
    };
    // In the second case cbDACDirect1 finished in three runs and cbC3Scan in two, so the five
    // entries alternate 3, 2, 3, 2, 3. In the third case the last run adds no entry, and the four
    // others count 2 each.
    const EarlyEndCase cases[] = {
        {"every run completed",
         threeRunsEndingWith(
             {RunEnd::completed,
              {Result(TSpeedTestId::cbDACDirect1, 0.25L), Result(TSpeedTestId::cbC3Scan, 1.5L)}}),
         {3, 3, 3, 3, 3, 3},
         true},
        {"C3 stop in run 3 of 3",
         threeRunsEndingWith(
             {RunEnd::stoppedByFailedRead, {Result(TSpeedTestId::cbDACDirect1, 0.25L)}}),
         {3, 2, 3, 2, 3},
         false},
        {"no device in run 3 of 3",
         threeRunsEndingWith({RunEnd::noSingleDevice, {}}),
         {2, 2, 2, 2},
         false},
    };
    for (const EarlyEndCase &c : cases) {
        SCOPED_TRACE(c.name);
        const json benchmarks = json::parse(
            exports::JsonExport(Context(3), test_support::ResultsOf(c.runs)))["benchmarks"];
        std::vector<int> repetitions;
        bool aggregates = false;
        for (const json &entry : benchmarks) {
            // Aggregates are only noted, as the expected list holds the entries of single runs.
            if (entry["run_type"] == "aggregate") {
                aggregates = true;
                continue;
            }
            repetitions.push_back(entry["repetitions"].get<int>());
            // Indexes start at 0, so each must stay below its entry's own count, also where a test
            // missed the last run.
            EXPECT_LT(entry["repetition_index"].get<int>(), repetitions.back());
        }
        EXPECT_EQ(repetitions, c.repetitions);
        EXPECT_EQ(aggregates, c.aggregates);

        std::vector<int> csvRepetitions;
        const std::string csv = exports::CsvExport(test_support::ResultsOf(c.runs));
        // Starts at the line break that ends the header and goes from row to row. The last row's
        // line break ends the text, where row + 2 equals the size and the loop stops.
        for (std::size_t row = csv.find("\r\n"); row + 2 < csv.size();
             row = csv.find("\r\n", row + 2)) {
            // The repetitions are the fourth field, after name, run_name and run_type, so they
            // start behind the third comma. None of these fields holds a comma itself, and stoi
            // stops at the next one.
            const std::size_t third = csv.find(',', csv.find(',', csv.find(',', row) + 1) + 1);
            csvRepetitions.push_back(std::stoi(csv.substr(third + 1)));
        }
        EXPECT_EQ(csvRepetitions, c.repetitions);
    }
}

TEST(JsonExportTest, WritesNumbersInFullWithAFullStopWhateverTheLocale) {
    std::vector<RunResult> runs = {
        RunResult{RunEnd::completed, {Result(TSpeedTestId::cbDACDirect1, 0.1234567890123456789L)}}};
    // A null locale only asks for the current one. The answer is copied at once, because a later
    // setlocale call may overwrite it.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // German writes a decimal comma, which would break the JSON and shift the CSV's columns if the
    // exports followed the locale.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    const std::string text = exports::JsonExport(Context(1), test_support::ResultsOf(runs));
    const std::string csv = exports::CsvExport(test_support::ResultsOf(runs));
    // Put back before the checks, so that neither the parsing below nor later tests run under the
    // German locale.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_THAT(text, testing::HasSubstr("\"real_time\": 123.45678901234568,"));
    EXPECT_THAT(csv, testing::HasSubstr(",123.45678901234568,"));
    // The expected value is scaled in long double and rounded to double once, so the written
    // digits must read back to exactly that number.
    EXPECT_EQ(json::parse(text)["benchmarks"][0]["real_time"].get<double>(),
              static_cast<double>(0.1234567890123456789L * 1000.0L));
}

TEST(JsonExportTest, ReplacesBytesThatAreNotUtf8) {
    exports::RunContext context = Context(1);
    // The byte 0xFF occurs nowhere in valid UTF-8. The export is to hold U+FFFD in its place, the
    // three bytes checked below, and still parse.
    context.hostName = "lab\xff";
    const json parsed = json::parse(exports::JsonExport(context, results::Results()));
    EXPECT_EQ(parsed["context"]["host_name"], "lab\xef\xbf\xbd");
    // Without runs the key is still there, with an empty array.
    EXPECT_EQ(parsed["benchmarks"], json::array());
}

// Four runs of two libraries in turns (A B B A), interleaved, with per-call
// figures for one test, processor time missing from one run of the other,
// text that needs escaping or replacing, and every optional part of the
// context: as many of the layout's shapes as one file can show.
std::pair<exports::RunContext, results::Results> FourRunsAgainst() {
    exports::RunContext context = Context(4);
    // Quotes and a backslash to escape, and a byte that is not UTF-8 to replace.
    context.hostName = "lab \"7\"\\\xff";
    context.deviceLibraries = {
        {"A",
         {"/opt/lab/a/libkorvan.so.1", 1286272, "2026-12-15T21:04:05Z", "ba78", "5.2.0.17"},
         exports::LibraryIdentity{"/opt/lab/a/korvan-sim.ini", 25, "", "e3b0", std::nullopt}},
        {"B", {"/opt/lab/b/libkorvan.so.1", std::nullopt, "", "", std::nullopt}, std::nullopt},
    };
    context.deviceIndex = 3;
    context.interleaveSeed = 9386239678099239722U;
    // Both platforms' parts of the machine's state: its load and governors
    // (Linux), its timer (Windows).
    platform::MachineState machine;
    machine.processorCount = 2;
    machine.processors = {1};
    machine.scheduling = "SCHED_FIFO";
    machine.priority = 10;
    machine.memoryLocked = true;
    machine.scaling = {{1, "powersave", 800000, 3600000, 3600000}};
    machine.loadAverage = 0.25;
    machine.counterFrequency = 1000000000;
    machine.timerResolution = platform::TimerResolution{15.625, 0.5, 15.625};
    context.machine = machine;
    std::vector<RunResult> runs;
    // Values without an exact binary form, so that the committed files also fix how many digits
    // are written and how they are rounded.
    const long double dacMs[] = {0.1L, 0.30000000000000004L, 0.7L, 1.0L / 3};
    for (std::size_t run = 0; run < 4; ++run) {
        // Figures chosen for their digits, not as a real spread: the first grows with the run from
        // 0.1 to 0.4, and the last, 1e-7 ms, shows how a very small number is written.
        TestResult dac = Result(TSpeedTestId::cbDACDirect1, dacMs[run], 0,
                                {{0.1 * static_cast<double>(run + 1), 0.2, 0.3, 1e-7}});
        TestResult c3 = Result(TSpeedTestId::cbC3Scan, 2.5L + static_cast<long double>(run),
                               run == 1 ? 0x10U : 0U);
        if (run == 3) {
            // Makes the processor time absent, which is not the same as a time of zero.
            c3.cpuMsPerPass.reset();
        }
        // The third run takes its tests the other way round, as interleaved runs may.
        runs.push_back({RunEnd::completed, run == 2 ? std::vector{c3, dac} : std::vector{dac, c3}});
    }
    return {context, test_support::ResultsOf(runs, {"A", "B", "B", "A"})};
}

// Binary mode keeps the CSV's CRLF line ends as they are on Windows. A file that cannot be opened
// gives an empty text, so the comparison fails and the actual export is written out.
std::string Contents(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The exports of the fixture are the committed files byte for byte: any
// change to the layout shows up here, as readers that compare files see it.
TEST(ExportLayoutTest, IsTheCommittedFileByteForByte) {
    const auto [context, runs] = FourRunsAgainst();
    // No runs and no simulator settings: the empty containers.
    exports::RunContext bare = Context(1);
    // Set but empty, which differs from unset: the simulator was used with none of its variables
    // set.
    bare.simulatorSettings.emplace();
    struct LayoutCase {
        const char *file;
        std::string exported;
    };
    const LayoutCase cases[] = {
        {"export-fixture.json", exports::JsonExport(context, runs)},
        {"export-fixture.csv", exports::CsvExport(runs)},
        {"export-no-runs.json", exports::JsonExport(bare, results::Results())},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string expected = Contents(std::string(OSTREL_EXPORTS_TEST_DATA) + "/" + c.file);
        if (c.exported != expected) {
            // Left beside the test for a look (or a new committed file).
            std::ofstream(std::string("actual-") + c.file, std::ios::binary) << c.exported;
        }
        // An expectation, not an assertion, so that one differing file does not keep the others
        // from being compared.
        EXPECT_EQ(c.exported, expected);
    }
}

TEST(CsvExportTest, WritesAHeaderAndOneRowPerTestPerRun) {
    // Two runs, yet no aggregate rows: the CSV holds single runs only. The second test has no
    // per-call times, so its rows end in four empty fields and keep the header's column count.
    // Whole times still carry ".0".
    EXPECT_EQ(
        exports::CsvExport(test_support::ResultsOf(TwoRuns())),
        "name,run_name,run_type,repetitions,repetition_index,iterations,real_time,cpu_time,"
        "time_unit,errors,min,median,p99,max\r\n"
        "cbDACDirect1,cbDACDirect1,iteration,2,0,4,125.0,10.0,us,0,124.0,125.5,500.0,500.0\r\n"
        "cbC3Scan,cbC3Scan,iteration,2,0,4,1000.0,10.0,us,16,,,,\r\n"
        "cbDACDirect1,cbDACDirect1,iteration,2,1,4,375.0,10.0,us,0,370.0,375.0,380.0,380.0\r\n"
        "cbC3Scan,cbC3Scan,iteration,2,1,4,2000.0,10.0,us,0,,,,\r\n");
}

TEST(CsvExportTest, QuotesFieldsAsRfc4180Says) {
    EXPECT_EQ(exports::CsvField("plain"), "plain");
    EXPECT_EQ(exports::CsvField(""), "");
    EXPECT_EQ(exports::CsvField("a,b"), "\"a,b\"");
    // Each inner quote is doubled, then the whole field is put in quotes.
    EXPECT_EQ(exports::CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(exports::CsvField("two\r\nlines"), "\"two\r\nlines\"");
    // A lone line feed is enough for quoting, without a carriage return before it.
    EXPECT_EQ(exports::CsvField("line\n"), "\"line\n\"");
}

} // namespace
