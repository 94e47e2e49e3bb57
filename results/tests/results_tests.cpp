#include "results/results.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using speedtest::TSpeedTestId;
using testing::ElementsAre;

speedtest::TestResult TestOf(TSpeedTestId id, long double averageMs, std::uint32_t errors = 0,
                             std::vector<double> passMs = {}) {
    speedtest::TestResult test{id, 10, averageMs, errors};
    test.passMs = std::move(passMs);
    return test;
}

speedtest::RunResult RunOf(std::vector<speedtest::TestResult> tests,
                           speedtest::RunEnd end = speedtest::RunEnd::completed) {
    return {end, std::move(tests)};
}

// The names of the tests in the order Tests() holds them.
std::vector<std::string> Names(const results::Results &all) {
    std::vector<std::string> names;
    for (const results::TestResults &test : all.Tests()) {
        names.push_back(test.Name());
    }
    return names;
}

// Interleaved runs on two libraries: the tests in catalogue order, A before
// B, whatever order the runs took; each run's references still lead to its
// own figures after later tests took earlier places.
TEST(Results, KeepsCatalogueOrderAndEachRunsOwnOrder) {
    results::Results all;
    all.Add(RunOf({TestOf(TSpeedTestId::cbC3Scan, 3), TestOf(TSpeedTestId::cbFWScan, 2)}), "B");
    all.Add(RunOf({TestOf(TSpeedTestId::cbFWScan, 20), TestOf(TSpeedTestId::cbDACDirect1, 1)}),
            "A");
    all.Add(RunOf({TestOf(TSpeedTestId::cbDACDirect1, 10), TestOf(TSpeedTestId::cbC3Scan, 30)}),
            "B");

    EXPECT_THAT(Names(all), ElementsAre("cbDACDirect1/A", "cbDACDirect1/B", "cbFWScan/A",
                                        "cbFWScan/B", "cbC3Scan/B"));
    ASSERT_EQ(all.Runs().size(), 3u);
    const auto averagesOfRun = [&](std::size_t run) {
        std::vector<long double> averages;
        for (const results::TestOfRun &where : all.Runs()[run].tests) {
            EXPECT_EQ(all.RunOf(where).run, run);
            averages.push_back(all.RunOf(where).averageMs);
        }
        return averages;
    };
    EXPECT_THAT(averagesOfRun(0), ElementsAre(3, 2));
    EXPECT_THAT(averagesOfRun(1), ElementsAre(20, 1));
    EXPECT_THAT(averagesOfRun(2), ElementsAre(10, 30));
    EXPECT_EQ(all.Runs()[1].side, "A");
    EXPECT_THAT(all.Tests()[4].AveragesMs(), ElementsAre(3, 30));
}

// Per test: the OR of its runs' errors and every pass of its runs pooled;
// one run that ended early means not all completed.
TEST(Results, GathersErrorsPassesAndHowTheRunsEnded) {
    results::Results all;
    EXPECT_FALSE(all.AnyTestFinished());
    EXPECT_TRUE(all.AllCompleted()) << "no run has failed";
    all.Add(RunOf({TestOf(TSpeedTestId::cbDACDirect1, 1, 16, {0.5, 1.5})}));
    all.Add(RunOf({TestOf(TSpeedTestId::cbDACDirect1, 2, 4, {2.5})},
                  speedtest::RunEnd::stoppedByFailedRead));

    ASSERT_EQ(all.Tests().size(), 1u);
    const results::TestResults &test = all.Tests()[0];
    EXPECT_EQ(test.Name(), "cbDACDirect1");
    EXPECT_EQ(test.Errors(), 20u);
    EXPECT_EQ(test.pooledPasses.Count(), 3u);
    EXPECT_EQ(test.pooledPasses.Max(), 2.5);
    EXPECT_TRUE(all.AnyTestFinished());
    EXPECT_FALSE(all.AllCompleted());
}

} // namespace
