/*
 * Runs WriteOutputs against a real temporary folder and checks what it hands back: a list of
 * errors for files it could not write, and the texts of a comparison with a baseline. One test
 * mixes a path that fails with one that works; the other writes no file and looks only at the
 * comparison.
 */
#include "report/outputs.h"
#include "test_support/results_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class WriteOutputsTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / "report-outputs-test";
        // Clears what an interrupted run may have left, since an old out.csv would satisfy the
        // check that the file exists.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::vector<speedtest::RunResult> Runs(long double averageMs) {
        return {{speedtest::RunEnd::completed,
                 {{speedtest::TSpeedTestId::cbDACDirect1, 10, averageMs, 0, {}, {}, 0.1}}}};
    }

    fs::path folder;
};

TEST_F(WriteOutputsTest, WritesEveryFileItCanAndNamesTheOthers) {
    report::OutputOptions options;
    // The parent folder is never created, so this export fails while the CSV beside it must still
    // be written.
    options.exportJson = folder / "missing-folder" / "out.json";
    options.exportCsv = folder / "out.csv";
    const auto done = report::WriteOutputs(options, std::nullopt, {},
                                           test_support::ResultsOf(Runs(0.125L)), nullptr, ".");
    ASSERT_EQ(done.errors.size(), 1u);
    EXPECT_THAT(done.errors[0], HasSubstr("cannot write '" + options.exportJson->string() + "': "));
    EXPECT_TRUE(fs::is_regular_file(*options.exportCsv));
    EXPECT_EQ(done.comparisonText, "");
    EXPECT_EQ(done.slowerText, "");
}

TEST_F(WriteOutputsTest, ComparesWithTheBaselineAndNamesTheSlowerTests) {
    report::OutputOptions options;
    options.compare = "base.json";
    options.failIfSlowerPercent = 5;
    // In microseconds, whereas Runs takes milliseconds: 0.125 ms is 125 against 100, hence +25%.
    const report::Baseline baseline = {{"cbDACDirect1", {100.0}}};

    const auto slower = report::WriteOutputs(options, baseline, {},
                                             test_support::ResultsOf(Runs(0.125L)), nullptr, ",");
    EXPECT_THAT(slower.comparisonText, HasSubstr("Compared with base.json"));
    EXPECT_EQ(slower.slowerText,
              "slower than the baseline by more than 5%: cbDACDirect1 (+25,00%)");

    // 104 against 100 is +4%, below the limit of 5, so no test is named.
    const auto within = report::WriteOutputs(options, baseline, {},
                                             test_support::ResultsOf(Runs(0.104L)), nullptr, ",");
    EXPECT_EQ(within.slowerText, "");
}

} // namespace
