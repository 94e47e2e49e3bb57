#include "cli/run_order.h"

#include "speedtest/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using cli::ShuffledOrders;
using speedtest::TSpeedTestId;
using Order = std::vector<TSpeedTestId>;

speedtest::TRunSettings Enabling(const Order &tests) {
    speedtest::TRunSettings settings;
    for (const TSpeedTestId id : tests) {
        settings.Enable(id);
    }
    return settings;
}

speedtest::TRunSettings EveryTest() {
    speedtest::TRunSettings settings;
    settings.Enabled.fill(true);
    return settings;
}

// The orders are written out, worked out apart from this code (the engine
// as published, the reduction and the shuffle as documented): a change of
// algorithm, or a library whose engine differs, fails here.
TEST(ShuffledOrders, AFixedSeedGivesFixedOrders) {
    using enum TSpeedTestId;
    ShuffledOrders orders(7);
    const speedtest::TRunSettings all = EveryTest();
    EXPECT_THAT(orders.Next(all),
                testing::ElementsAre(cbDACDirect2, cbDIO_WriteAll1, cbGetFastScan, cbFWCustomer,
                                     cbDIO_ReadAll1, cbCustomerTest, cbDACDirect1, cbGetScanV,
                                     cbGenericWrite1, cbFWPCustomer, cbFWScan, cbDACDirect3,
                                     cbC3Scan));
    EXPECT_THAT(orders.Next(all),
                testing::ElementsAre(cbC3Scan, cbFWScan, cbGenericWrite1, cbDACDirect1, cbGetScanV,
                                     cbDIO_WriteAll1, cbFWCustomer, cbDIO_ReadAll1, cbCustomerTest,
                                     cbGetFastScan, cbFWPCustomer, cbDACDirect3, cbDACDirect2));

    ShuffledOrders some(1234);
    const speedtest::TRunSettings four = Enabling({cbC3Scan, cbFWScan, cbGetScanV, cbDACDirect1});
    EXPECT_THAT(some.Next(four),
                testing::ElementsAre(cbFWScan, cbC3Scan, cbGetScanV, cbDACDirect1));
    EXPECT_THAT(some.Next(four),
                testing::ElementsAre(cbDACDirect1, cbC3Scan, cbGetScanV, cbFWScan));
}

TEST(ShuffledOrders, EachOrderIsAPermutationOfTheEnabledTests) {
    using enum TSpeedTestId;
    const std::vector<Order> enabledSets = {
        {},
        {cbFWScan},
        {cbDACDirect1, cbC3Scan},
        {cbDIO_ReadAll1, cbGetFastScan, cbDACDirect3, cbFWCustomer, cbFWPCustomer},
    };
    for (const std::uint64_t seed :
         {std::uint64_t{0}, std::uint64_t{99}, std::numeric_limits<std::uint64_t>::max()}) {
        ShuffledOrders orders(seed);
        for (const Order &enabled : enabledSets) {
            for (int run = 0; run < 20; ++run) {
                EXPECT_THAT(orders.Next(Enabling(enabled)),
                            testing::UnorderedElementsAreArray(enabled))
                    << "seed " << seed << ", run " << run;
            }
        }
        Order catalogue;
        for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
            catalogue.push_back(test.Id);
        }
        EXPECT_THAT(orders.Next(EveryTest()), testing::UnorderedElementsAreArray(catalogue));
    }
}

TEST(ShuffledOrders, RunsOfOneSeedDifferAndSoDoSeeds) {
    ShuffledOrders orders(42);
    std::vector<Order> runs;
    for (int run = 0; run < 5; ++run) {
        runs.push_back(orders.Next(EveryTest()));
    }
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_NE(runs[i], runs[i - 1]) << "run " << i + 1 << " repeats the run before it";
    }
    EXPECT_NE(ShuffledOrders(43).Next(EveryTest()), runs.front());
    EXPECT_EQ(ShuffledOrders(42).Next(EveryTest()), runs.front()) << "a seed repeats its orders";
}

// For a bound of three quarters of 2^64, plain modulo would give the
// numbers below a third of it (2^64 mod bound) twice as often as the
// others: half of the draws would land there, not a third.
TEST(NumberBelow, IsEvenWherePlainModuloIsNot) {
    constexpr std::uint64_t kBound = std::uint64_t{3} << 62U;
    constexpr std::uint64_t kThird = std::uint64_t{1} << 62U;
    std::mt19937_64 engine(2024);
    constexpr int kDraws = 20000;
    int inFirstThird = 0;
    for (int i = 0; i < kDraws; ++i) {
        const std::uint64_t number = cli::NumberBelow(engine, kBound);
        ASSERT_LT(number, kBound);
        inFirstThird += number < kThird ? 1 : 0;
    }
    // A third of 20000, with a standard deviation of about 67; plain
    // modulo gives about 10000.
    EXPECT_NEAR(inFirstThird, kDraws / 3, 400);
}

TEST(NumberBelow, ABoundOfOneGivesZero) {
    std::mt19937_64 engine(1);
    EXPECT_EQ(cli::NumberBelow(engine, 1), 0U);
}

TEST(SeedFromText, TakesPlainDigitsUpTo2To64Minus1) {
    EXPECT_EQ(cli::SeedFromText("0"), 0U);
    EXPECT_EQ(cli::SeedFromText("1234"), 1234U);
    EXPECT_EQ(cli::SeedFromText("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    for (const std::string_view bad :
         {"", "18446744073709551616", "-1", "+1", " 1", "1 ", "0x10", "1e3", "12a"}) {
        EXPECT_EQ(cli::SeedFromText(bad), std::nullopt) << "'" << bad << "'";
    }
}

TEST(SeedLine, SaysHowToHaveTheSameOrders) {
    EXPECT_EQ(cli::SeedLine(1234), "interleaved, seed 1234 (--seed 1234 gives the same orders)");
}

// A B B A A B B A: every two runs of a side sit around two of the other,
// so a steady drift adds as much to A's runs as to B's.
TEST(SideOfRun, AlternatesABBA) {
    std::string sides;
    for (std::size_t run = 1; run <= 12; ++run) {
        sides += cli::SideName(cli::SideOfRun(run));
    }
    EXPECT_EQ(sides, "ABBAABBAABBA");
}

} // namespace

namespace {

// The plan names each run's side, order and progress label: the sides in
// turns, the orders the seed's, one after another, and no label for a
// single run.
TEST(PlanRuns, GivesEachRunItsSideOrderAndLabel) {
    const speedtest::TRunSettings settings =
        Enabling({TSpeedTestId::cbDACDirect1, TSpeedTestId::cbFWScan, TSpeedTestId::cbC3Scan});
    const std::vector<cli::PlannedRun> plan = cli::PlanRuns(4, true, 7, settings);
    ASSERT_EQ(plan.size(), 4u);
    ShuffledOrders orders(7);
    const char *labels[] = {"run 1/4 A, ", "run 2/4 B, ", "run 3/4 B, ", "run 4/4 A, "};
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan[i].number, i + 1);
        EXPECT_EQ(plan[i].side, cli::SideOfRun(i + 1));
        EXPECT_EQ(plan[i].order, orders.Next(settings));
        EXPECT_EQ(plan[i].label, labels[i]);
    }

    const std::vector<cli::PlannedRun> one = cli::PlanRuns(1, false, std::nullopt, settings);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].side, std::nullopt);
    EXPECT_TRUE(one[0].order.empty()) << "catalogue order";
    EXPECT_EQ(one[0].label, "");
    EXPECT_EQ(cli::PlanRuns(2, false, std::nullopt, settings)[1].label, "run 2/2, ");
}

} // namespace
