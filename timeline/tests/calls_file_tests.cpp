// The calls file: its rows, and how it is written while the runs go on.
#include "timeline/calls_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;
using speedtest::TSpeedTestId;

TEST(CallsRows, HeaderNamesTheColumns) {
    EXPECT_EQ(timeline::CallsHeader(), "run,test,pass,start_us,duration_us\r\n");
    EXPECT_EQ(timeline::CallsHeader(timeline::CallsColumns::withSide),
              "run,test,pass,start_us,duration_us,side\r\n");
}

// Each time in microseconds as the shortest text that reads back as the
// same double: whole numbers without a point, the digits a double needs
// and no more, an exponent where it is shorter.
TEST(CallsRows, TimesInMicrosecondsInFull) {
    struct Case {
        const char *name;
        double startMs;
        double durationMs;
        std::string row;
    };
    const Case cases[] = {
        {"the first pass at time 0", 0.0, 0.25, "1,cbDACDirect1,7,0,250\r\n"},
        {"one tick of a 1 GHz counter", 1.5, 1e-6, "1,cbDACDirect1,7,1500,0.001\r\n"},
        {"under a nanosecond, no digit lost", 2.0, 4e-7,
         "1,cbDACDirect1,7,2000,0.00039999999999999996\r\n"},
        {"under a nanosecond, shorter with an exponent", 2.0, 3e-10,
         "1,cbDACDirect1,7,2000,3e-07\r\n"},
        {"seventeen digits", 123.456789012345678, 12.3456789,
         "1,cbDACDirect1,7,123456.78901234567,12345.678899999999\r\n"},
        {"49 days into the runs", 4233600000.123456, 4.2336e9,
         "1,cbDACDirect1,7,4233600000123.456,4.2336e+12\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "kept,";
        timeline::AppendCallRow(text, 1, "cbDACDirect1", 7, c.startMs, c.durationMs);
        EXPECT_EQ(text, "kept," + c.row);

        // Each reads back as the run's time in microseconds, exactly.
        const std::string_view row = std::string_view(c.row).substr(0, c.row.size() - 2);
        const std::size_t durationAt = row.rfind(',') + 1;
        const std::size_t startAt = row.rfind(',', durationAt - 2) + 1;
        double start = -1;
        double duration = -1;
        std::from_chars(row.data() + startAt, row.data() + durationAt - 1, start);
        std::from_chars(row.data() + durationAt, row.data() + row.size(), duration);
        EXPECT_EQ(start, c.startMs * 1000.0);
        EXPECT_EQ(duration, c.durationMs * 1000.0);
    }
    std::string text;
    timeline::AppendCallRow(text, 10000, "cbC3Scan", 65535, 0.5, 0.5);
    EXPECT_EQ(text, "10000,cbC3Scan,65535,500,500\r\n");
    timeline::AppendCallRow(text, 3, "cbC3Scan", 1, 0.5, 0.5, "B");
    EXPECT_EQ(text, "10000,cbC3Scan,65535,500,500\r\n3,cbC3Scan,1,500,500,B\r\n");
}

std::string Contents(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A test's result as a per-call run hands it on; the counter runs at 1 MHz.
speedtest::TestResult Result(TSpeedTestId id, std::int64_t startReading,
                             std::vector<double> passMs) {
    speedtest::TestResult result{.id = id, .startReading = startReading, .frequency = 1'000'000};
    result.perCall = speedtest::ExactSpread(passMs);
    result.passMs = std::move(passMs);
    return result;
}

class CallsFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("report-calls-test-" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    timeline::PassTimeline timeline; // the runs' time line, as the runner keeps it
};

// The rows of two runs, their passes on one time line, in pieces smaller
// than a test's rows; the file put in place by the commit only. With two
// libraries, each row says its run's side; with one, the file is as it has
// always been.
TEST_F(CallsFileTest, WritesEveryPassOfEveryRunInPieces) {
    struct Case {
        const char *name;
        timeline::CallsColumns columns;
        std::string_view firstSide, secondSide; // of runs 1 and 2
        std::string contents;
    };
    const Case cases[] = {
        {"one library", timeline::CallsColumns::withoutSide, "", "",
         "run,test,pass,start_us,duration_us\r\n"
         "1,cbDACDirect1,1,0,500\r\n"
         "1,cbDACDirect1,2,500,250\r\n"
         "1,cbDACDirect1,3,750,1000\r\n"
         "1,cbC3Scan,1,2500,2000\r\n"
         "2,cbDACDirect1,1,8990000,125\r\n"
         "2,cbDACDirect1,2,8990125,62.5\r\n"},
        {"two libraries", timeline::CallsColumns::withSide, "A", "B",
         "run,test,pass,start_us,duration_us,side\r\n"
         "1,cbDACDirect1,1,0,500,A\r\n"
         "1,cbDACDirect1,2,500,250,A\r\n"
         "1,cbDACDirect1,3,750,1000,A\r\n"
         "1,cbC3Scan,1,2500,2000,A\r\n"
         "2,cbDACDirect1,1,8990000,125,B\r\n"
         "2,cbDACDirect1,2,8990125,62.5,B\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / "calls.csv";
        { std::ofstream(path) << "old"; }
        timeline::PassTimeline runs;
        timeline::CallsFile calls(path, c.columns, 40);
        calls.Add(runs.Place(1, Result(TSpeedTestId::cbDACDirect1, 10'000, {0.5, 0.25, 1.0}),
                             c.firstSide));
        calls.Add(runs.Place(1, Result(TSpeedTestId::cbC3Scan, 12'500, {2.0}), c.firstSide));
        calls.Add(runs.Place(2, Result(TSpeedTestId::cbDACDirect1, 9'000'000, {0.125, 0.0625}),
                             c.secondSide));
        EXPECT_EQ(Contents(path), "old");
        EXPECT_EQ(calls.Commit(), std::nullopt);
        EXPECT_EQ(Contents(path), c.contents);
        EXPECT_THAT(Files(), testing::ElementsAre("calls.csv"));
    }
}

// No test finished: the path keeps what it held, nothing is left beside.
TEST_F(CallsFileTest, AbandonedLeavesThePathAsItWas) {
    { std::ofstream(folder / "calls.csv") << "old"; }
    timeline::CallsFile calls(folder / "calls.csv");
    calls.Abandon();
    EXPECT_EQ(Contents(folder / "calls.csv"), "old");
    EXPECT_THAT(Files(), testing::ElementsAre("calls.csv"));
}

// A file that cannot be opened is said at the commit; the tests added in
// the meantime cost nothing and throw nothing.
TEST_F(CallsFileTest, AFileThatCannotBeOpenedIsSaidAtTheCommit) {
    const fs::path path = folder / "gone" / "calls.csv";
    timeline::CallsFile calls(path);
    calls.Add(timeline.Place(1, Result(TSpeedTestId::cbDACDirect1, 0, {0.5})));
    EXPECT_THAT(calls.Commit(),
                testing::Optional(testing::StartsWith("cannot write '" + path.string() + "': ")));
    EXPECT_FALSE(fs::exists(folder / "gone"));
}

#ifndef _WIN32
// A write that fails in the middle of the runs (the file size limit stands
// in for a full disk) abandons the file: the old one stays, nothing is left
// beside, later tests are taken without error, and the commit says what
// failed.
TEST_F(CallsFileTest, AWriteThatFailsKeepsTheOldFileAndIsSaidAtTheCommit) {
    const fs::path path = folder / "calls.csv";
    { std::ofstream(path) << "old"; }
    timeline::CallsFile calls(path, timeline::CallsColumns::withoutSide, 1024);
    calls.Add(timeline.Place(1, Result(TSpeedTestId::cbDACDirect1, 0, {0.5})));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    calls.Add(
        timeline.Place(1, Result(TSpeedTestId::cbC3Scan, 1'000, std::vector<double>(1000, 0.125))));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    calls.Add(timeline.Place(2, Result(TSpeedTestId::cbDACDirect1, 2'000, {0.5})));

    EXPECT_EQ(calls.Commit(), "cannot write '" + path.string() + "': File too large");
    EXPECT_EQ(Contents(path), "old");
    EXPECT_THAT(Files(), testing::ElementsAre("calls.csv"));
}
#endif

} // namespace
