#include "cli/options.h"

#include "speedtest/loop_count.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using cli::Options;
using cli::ParseOptions;
using cli::UsageError;
using speedtest::TSpeedTestId;

Options Parsed(const std::vector<std::string_view> &arguments) {
    const auto parsed = ParseOptions(arguments);
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << "unexpected usage error: " << error->message;
        return {};
    }
    return std::get<Options>(parsed);
}

TEST(ParseOptions, DefaultsAreTheWindowsDefaults) {
    const speedtest::TRunSettings settings = cli::SettingsFrom(Parsed({}));
    EXPECT_EQ(settings.LoopCount, 1000);
    EXPECT_EQ(settings.CsaMode, speedtest::TCsaMode::csaGlobal);
    EXPECT_EQ(settings.AdBufferKind, speedtest::TAdBufferKind::abDynamic);
    std::array<bool, speedtest::kSpeedTestCount> onlyC3{};
    onlyC3[speedtest::IndexOf(TSpeedTestId::cbC3Scan)] = true;
    EXPECT_EQ(settings.Enabled, onlyC3);
}

TEST(ParseOptions, ValuesAttachedOrSeparate) {
    const Options options = Parsed({"--loops=70000", "--csa", "per-test", "--ad-buffer=static",
                                    "--test", "cbGetScanV", "--test=cbDACDirect2"});
    const speedtest::TRunSettings settings = cli::SettingsFrom(options);
    EXPECT_EQ(settings.LoopCount, 4464);
    EXPECT_EQ(settings.CsaMode, speedtest::TCsaMode::csaPerTest);
    EXPECT_EQ(settings.AdBufferKind, speedtest::TAdBufferKind::abStatic);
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
    const Options options = Parsed({"--loops", "5", "--csa", "none", "--ad-buffer", "static",
                                    "--loops=6", "--csa", "per-test", "--ad-buffer", "dynamic"});
    EXPECT_EQ(options.loopText, "6");
    EXPECT_EQ(options.csaMode, speedtest::TCsaMode::csaPerTest);
    EXPECT_EQ(options.adBufferKind, speedtest::TAdBufferKind::abDynamic);
}

TEST(ParseOptions, ANegativeNumberIsAValueNotAnOption) {
    EXPECT_EQ(Parsed({"--loops", "-5"}).loopText, "-5");
    EXPECT_EQ(Parsed({"--loops=--all"}).loopText, "--all") << "an attached value is taken whole";
}

TEST(ParseOptions, DoubleDashEndsTheOptions) {
    const Options options = Parsed({"--test", "cbFWScan", "--"});
    EXPECT_THAT(options.tests, testing::ElementsAre(TSpeedTestId::cbFWScan));
}

TEST(ParseOptions, OptionsBeyondTheWindowsRunReachTheRunOptions) {
    const Options defaults = Parsed({});
    EXPECT_EQ(defaults.repeat, 1);
    const speedtest::RunOptions plain = cli::RunOptionsFrom(defaults);
    EXPECT_FALSE(plain.perCall);
    EXPECT_EQ(plain.warmupPasses, 0);
    EXPECT_EQ(plain.device, std::nullopt);

    const Options options =
        Parsed({"--per-call", "--warmup", "65535", "--repeat=10000", "--device", "31"});
    EXPECT_EQ(options.repeat, 10000);
    const speedtest::RunOptions runOptions = cli::RunOptionsFrom(options);
    EXPECT_TRUE(runOptions.perCall);
    EXPECT_EQ(runOptions.warmupPasses, 65535);
    EXPECT_EQ(runOptions.device, 31);
    EXPECT_EQ(cli::RunOptionsFrom(Parsed({"--device", "0"})).device, 0);
}

TEST(ParseOptions, LoopTextIsConvertedOnlyForARun) {
    const Options options = Parsed({"--loops", " 25 "});
    EXPECT_THROW(cli::SettingsFrom(options), speedtest::EConvertError);
}

struct UsageCase {
    std::vector<std::string_view> arguments;
    std::string message;
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, NameTheProblem) {
    const auto parsed = ParseOptions(GetParam().arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(std::get<UsageError>(parsed).message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(
        UsageCase{{"--loops"}, "option --loops needs a value"},
        UsageCase{{"--all=yes"}, "option --all takes no value"},
        UsageCase{{"-x"}, "unknown option '-x'"},
        UsageCase{{"cbC3Scan"}, "unknown option 'cbC3Scan'"},
        UsageCase{{"--csa", "Global"}, "unknown --csa mode 'Global' (per-test, global or none)"},
        UsageCase{{"--ad-buffer="}, "unknown --ad-buffer kind '' (static or dynamic)"},
        UsageCase{{"--test", "cbc3scan"}, "unknown test id 'cbc3scan' (see --list)"},
        // A value that is another option is missing.
        UsageCase{{"--loops", "--all"}, "option --loops needs a value"},
        UsageCase{{"--test", "-h"}, "option --test needs a value"},
        UsageCase{{"--csa", "--"}, "option --csa needs a value"},
        // Contradicting options.
        UsageCase{{"--all", "--test", "cbC3Scan"}, "options --all and --test cannot be combined"},
        UsageCase{{"--test=cbC3Scan", "--all"}, "options --all and --test cannot be combined"},
        // The runner takes no operands.
        UsageCase{{"--", "--all"}, "unexpected argument '--all'"},
        UsageCase{{"--all", "--", "cbC3Scan"}, "unexpected argument 'cbC3Scan'"}));

} // namespace
