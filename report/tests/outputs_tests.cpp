#include "report/outputs.h"
#include "report/plot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Optional;

struct OptionCase {
    std::vector<std::pair<std::string, std::string>> options;
    std::optional<std::string> problem; // a part of the text; nothing when accepted
};

class OutputOptionsTest : public testing::TestWithParam<OptionCase> {};

// Each option's value is taken, then the options are checked together.
TEST_P(OutputOptionsTest, AcceptsOrNamesTheProblem) {
    report::OutputOptions options;
    std::optional<std::string> problem;
    for (const auto &[name, value] : GetParam().options) {
        ASSERT_TRUE(report::IsOutputOption(name)) << name;
        problem = report::SetOutputOption(options, name, value);
        if (problem) {
            break;
        }
    }
    if (!problem) {
        problem = report::CheckOutputOptions(options);
    }
    if (GetParam().problem) {
        EXPECT_THAT(problem, Optional(HasSubstr(*GetParam().problem)));
    } else {
        EXPECT_EQ(problem, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOptionsTest,
    testing::Values(OptionCase{{{"--export-json", "a.json"},
                                {"--export-csv", "a.csv"},
                                {"--compare", "base.json"},
                                {"--fail-if-slower", "2.5"}},
                               std::nullopt},
                    OptionCase{{{"--fail-if-slower", "0"}, {"--compare", "b.json"}}, std::nullopt},
                    OptionCase{{{"--export-json", ""}}, "option --export-json needs a value"},
                    OptionCase{{{"--fail-if-slower", "5"}}, "--fail-if-slower needs --compare"},
                    OptionCase{{{"--fail-if-slower", "-1"}}, "bad --fail-if-slower value '-1'"},
                    OptionCase{{{"--fail-if-slower", "5%"}}, "bad --fail-if-slower value '5%'"},
                    OptionCase{{{"--fail-if-slower", "nan"}}, "bad --fail-if-slower value"},
                    OptionCase{{{"--fail-if-slower", "2,5"}}, "bad --fail-if-slower value '2,5'"},
                    OptionCase{{{"--export-json", "."}}, "--export-json file '.' is a folder"},
                    OptionCase{{{"--export-json", "same.out"}, {"--export-csv", "./same.out"}},
                               "--export-json and --export-csv name the same file 'same.out'"}));

// Outputs that would destroy the baseline or each other, by any path, are
// refused before the run; so is what cannot be written.
TEST(OutputOptionsTest, RefusesOutputsThatShareAFileByAnyPath) {
    const fs::path folder = fs::temp_directory_path() / "report-outputs-conflicts";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto in = [&](const char *name) { return (folder / name).string(); };
    std::ofstream(folder / "bl.json") << "{}";
    std::ofstream(folder / "a.json") << "{}";
    fs::create_hard_link(folder / "a.json", folder / "hard.json");
#ifndef _WIN32 // (symbolic links: not in the Windows build's library)
    fs::create_directory_symlink(".", folder / "here");
    fs::create_symlink("bl.json", folder / "latest.json");
    fs::create_symlink("new.json", folder / "dangling.json");
#endif

    using Options = std::vector<std::pair<std::string, std::string>>;
    const std::pair<Options, std::optional<std::string>> cases[] = {
        {{{"--compare", in("bl.json")}, {"--export-csv", in("bl.json")}},
         "--export-csv file '" + in("bl.json") + "' is the --compare baseline"},
        {{{"--export-json", in("a.json")}, {"--export-csv", in("hard.json")}},
         "--export-json and --export-csv name the same file '" + in("a.json") + "' (as '" +
             in("hard.json") + "')"},
#ifndef _WIN32
        {{{"--compare", in("bl.json")}, {"--export-json", in("here/bl.json")}},
         "is the --compare baseline"},
        {{{"--compare", in("here/here/bl.json")}, {"--export-json", in("latest.json")}},
         "is the --compare baseline"},
        {{{"--export-json", in("dangling.json")}, {"--export-csv", in("here/new.json")}},
         "name the same file"},
#endif
        {{{"--export-json", "-"}, {"--export-csv", "-"}},
         "--export-json and --export-csv both go to standard output ('-'); only one output can"},
        {{{"--export-json", "-"}, {"--export-csv", in("a.csv")}, {"--compare", in("bl.json")}},
         std::nullopt},
#ifndef _WIN32
        // A terminal or /dev/null takes both; anything else is one output.
        {{{"--export-json", "-"}, {"--export-csv", "/dev/stdout"}},
         fs::is_character_file("/dev/stdout") ? std::nullopt
                                              : std::optional<std::string>("standard output")},
        {{{"--export-json", "/dev/null"}, {"--export-csv", "/dev/null"}}, std::nullopt},
#endif
        {{{"--export-csv", in("runs/x.csv")}},
         "--export-csv file '" + in("runs/x.csv") + "' cannot be created: the folder '" +
             in("runs") + "' does not exist"},
    };
    for (const auto &[optionList, expected] : cases) {
        report::OutputOptions options;
        for (const auto &[name, value] : optionList) {
            ASSERT_EQ(report::SetOutputOption(options, name, value), std::nullopt) << name;
        }
        SCOPED_TRACE(optionList.back().second);
        const auto problem = report::CheckOutputOptions(options);
        if (expected) {
            EXPECT_THAT(problem, Optional(HasSubstr(*expected)));
        } else {
            EXPECT_EQ(problem, std::nullopt);
        }
    }
    fs::remove_all(folder);
}

TEST(OutputOptionsTest, TakesAPlotBySvgOrPng) {
    report::OutputOptions options;
    EXPECT_EQ(report::SetOutputOption(options, "--plot", "p.SVG"), std::nullopt);
    EXPECT_EQ(report::SetOutputOption(options, "--plot", "p.png"), std::nullopt);
    EXPECT_THAT(report::SetOutputOption(options, "--plot", "p.pdf"),
                Optional(HasSubstr("'p.pdf' must end in .svg or .png")));
    EXPECT_THAT(report::SetOutputOption(options, "--plot", "runs/.PNG"),
                Optional(HasSubstr("--plot file 'runs/.PNG' needs a name before .PNG")));
    EXPECT_THAT(report::SetOutputOption(options, "--plot", "-"),
                Optional(HasSubstr("--plot cannot go to standard output")));
    EXPECT_THAT(report::OutputOptionsHelp(), HasSubstr("--plot FILE"));
}

class WriteOutputsTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / "report-outputs-test";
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
    options.exportJson = folder / "missing-folder" / "out.json";
    options.exportCsv = folder / "out.csv";
    const auto done = report::WriteOutputs(options, std::nullopt, {}, Runs(0.125L), {}, ".");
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
    const report::Baseline baseline = {{"cbDACDirect1", {100.0}}};

    const auto slower = report::WriteOutputs(options, baseline, {}, Runs(0.125L), {}, ",");
    EXPECT_THAT(slower.comparisonText, HasSubstr("Compared with base.json"));
    EXPECT_EQ(slower.slowerText,
              "slower than the baseline by more than 5%: cbDACDirect1 (+25,00%)");

    const auto within = report::WriteOutputs(options, baseline, {}, Runs(0.104L), {}, ",");
    EXPECT_EQ(within.slowerText, "");
}

} // namespace
