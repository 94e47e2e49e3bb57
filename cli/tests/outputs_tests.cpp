/*
 * Tests cli::WriteOutputs and cli::CheckOutputsSpareInputs against real files in a temporary
 * folder. The fixture builds a one-test result from a chosen average in milliseconds and passes it
 * through WriteOutputs, so a test varies just the options, the baseline, the average and the
 * decimal separator. The last test skips that path: it lays out library files, links and a
 * settings file, then asks for each output option whether a given path would overwrite one of
 * them.
 */
#include "cli/outputs.h"
#include "test_support/results_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class WriteOutputsTest : public testing::Test {
protected:
    void SetUp() override {
        // A folder of each test's own: the suite runs tests side by side.
        folder = fs::temp_directory_path() /
                 ("cli-outputs-" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown; a leftover out.csv would let the check
        // that the file was written pass without a write.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // One completed run with a single result, for cbDACDirect1: the comparison test's baseline has
    // to use that same name as its key.
    static std::vector<speedtest::RunResult> Runs(long double averageMs) {
        return {{speedtest::RunEnd::completed,
                 {{speedtest::TSpeedTestId::cbDACDirect1, 10, averageMs, 0, {}, {}, 0.1}}}};
    }

    // A file holding `contents`.
    fs::path KnownFile(const std::string &name, const std::string &contents) const {
        // The temporary stream closes at the end of this statement, so the contents are on disk
        // before the path is returned.
        std::ofstream(folder / name, std::ios::binary) << contents;
        return folder / name;
    }

    // Writes the outputs of `runs` as the runner does after them.
    cli::OutputsDone Written(const cli::OutputOptions &options,
                             const std::optional<comparison::Baseline> &baseline,
                             long double averageMs, std::string_view separator) const {
        const exports::RunContext context;
        const results::Results results = test_support::ResultsOf(Runs(averageMs));
        const timeline::TimelineRecorder timeline;
        return cli::WriteOutputs(options, baseline, {context, results, timeline}, separator);
    }

    fs::path folder;
};

TEST_F(WriteOutputsTest, WritesEveryFileItCanAndNamesTheOthers) {
    cli::OutputOptions options;
    // Nothing creates missing-folder, so opening this file fails while the CSV beside it can still
    // be written.
    options.exportJson = folder / "missing-folder" / "out.json";
    options.exportCsv = folder / "out.csv";
    const auto done = Written(options, std::nullopt, 0.125L, ".");
    ASSERT_EQ(done.errors.size(), 1u);
    EXPECT_THAT(done.errors[0], HasSubstr("cannot write '" + options.exportJson->string() + "': "));
    EXPECT_TRUE(fs::is_regular_file(*options.exportCsv));
    EXPECT_EQ(done.comparisonText, "");
    EXPECT_EQ(done.slowerText, "");
}

TEST_F(WriteOutputsTest, ComparesWithTheBaselineAndNamesTheSlowerTests) {
    cli::OutputOptions options;
    options.compare = "base.json";
    options.failIfSlowerPercent = 5;
    // The baseline is in microseconds, the average in milliseconds: 0.125 ms is 125 against 100,
    // hence +25,00% with the comma passed as separator.
    const comparison::Baseline baseline = {{"cbDACDirect1", {100.0}}};

    const auto slower = Written(options, baseline, 0.125L, ",");
    EXPECT_THAT(slower.comparisonText, HasSubstr("Compared with base.json"));
    EXPECT_EQ(slower.slowerText,
              "slower than the baseline by more than 5%: cbDACDirect1 (+25,00%)");

    // 104 against 100 is 4% slower, inside the limit of 5%, so no test is named.
    const auto within = Written(options, baseline, 0.104L, ",");
    EXPECT_EQ(within.slowerText, "");
}

// No output may replace a file the runs read, by whatever path it is named.
TEST_F(WriteOutputsTest, OutputsMayNotNameALibraryOrItsSettingsFile) {
    const fs::path library = KnownFile("libkorvan.so.1", "abc");
    const fs::path other = KnownFile("other.so", "xyz");
    std::ofstream(folder / "korvan-sim.ini") << "KORVAN_SIM_LATENCY=1ms\n";
    fs::create_directory(folder / "sub");
    // Where the system makes no symbolic links (Wine), that case is left out.
    std::error_code noLinks;
    fs::create_symlink(library, folder / "link.so", noLinks);
    // Unlike the symbolic link above, this call takes no error code: a file system without hard
    // links makes it throw and the test fail.
    fs::create_hard_link(library, folder / "hard.so");
    // Both libraries lie beside korvan-sim.ini, yet the problem expected for that file names A,
    // the first in this list.
    const std::vector<exports::LibraryUsed> used = {exports::LibraryAsLoaded("A", library),
                                                    exports::LibraryAsLoaded("B", other)};
    struct Case {
        fs::path output;
        std::optional<std::string> input; // what the problem says it is
    };
    // Comparing path text would miss the route through sub, which must exist to resolve, and both
    // links. The last two entries name no input and must be accepted.
    const Case cases[] = {
        {library, "the device library (A)"},
        {folder / "sub" / ".." / "libkorvan.so.1", "the device library (A)"},
        {folder / "link.so", "the device library (A)"},
        {folder / "hard.so", "the device library (A)"},
        {other, "the device library (B)"},
        {folder / "korvan-sim.ini", "the settings file of the device library (A)"},
        {folder / "out.json", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.output.string());
        if (noLinks && each.output.filename() == "link.so") {
            continue;
        }
        for (const cli::OutputKind &kind : cli::OutputKinds()) {
            cli::OutputOptions options;
            // The member pointer sets one output path at a time on fresh options, so the option
            // named in the error can only be this kind's.
            options.*kind.path = each.output;
            const auto checked = cli::CheckOutputsSpareInputs(options, used);
            // This has to be an ASSERT: on a mismatch the lines below could dereference an empty
            // input.
            ASSERT_EQ(!checked, each.input.has_value());
            if (!checked) {
                EXPECT_THAT(checked.Error().text,
                            testing::StartsWith(std::string(kind.option) + " file "));
                EXPECT_THAT(checked.Error().text, testing::HasSubstr(" is " + *each.input + " "));
                EXPECT_THAT(checked.Error().text,
                            testing::EndsWith("that the run reads: the run would replace it"));
            }
        }
    }
}

} // namespace
