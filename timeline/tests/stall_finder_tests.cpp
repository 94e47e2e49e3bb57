// The stall finder: slow calls that recur at a steady interval, on made-up
// loops whose slow calls lie where each case puts them.
#include "timeline/stall_finder.h"

#include "speedtest/pass_times.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using speedtest::TSpeedTestId;
using timeline::StallFinder;
using timeline::StallPattern;

constexpr double kPeriodMs = 16.0;

// One test's loop of one run, placed on the time line.
struct Loop {
    unsigned run = 1;
    TSpeedTestId id = TSpeedTestId::cbDACDirect1;
    double startMs = 0;
    std::vector<double> passMs;
    std::string side{};

    timeline::PlacedPasses Placed() const {
        return {.run = run,
                .side = side,
                .id = id,
                .loopStartMs = startMs,
                .medianMs = speedtest::ExactSpread(passMs).medianMs,
                .passMs = passMs};
    }
};

// Passes of `fillerMs` back to back from `startMs`, except that the pass
// running at each of `slowStartsMs` is held up until `stallMs` after that
// time, as a stall of the bus holds the call in progress. The loop ends
// shortly after the last slow call.
Loop LoopWith(unsigned run, TSpeedTestId id, double startMs,
              const std::vector<double> &slowStartsMs, double fillerMs = 0.1,
              double stallMs = 2.0) {
    Loop loop{.run = run, .id = id, .startMs = startMs, .passMs = {}};
    double nowMs = startMs;
    for (const double slowStartMs : slowStartsMs) {
        if (slowStartMs < nowMs) {
            continue; // inside the slow call before it
        }
        while (nowMs + fillerMs <= slowStartMs) {
            loop.passMs.push_back(fillerMs);
            nowMs += fillerMs;
        }
        const double slowMs = slowStartMs + stallMs - nowMs;
        loop.passMs.push_back(slowMs);
        nowMs += slowMs;
    }
    for (int pass = 0; pass < 10; ++pass) {
        loop.passMs.push_back(fillerMs);
    }
    return loop;
}

std::vector<StallPattern> PatternsOf(const std::vector<Loop> &loops) {
    StallFinder finder;
    for (const Loop &loop : loops) {
        finder.Add(loop.Placed());
    }
    return finder.Patterns();
}

// Multiples of the period, each moved by its entry of `offsetsMs` (cycled).
std::vector<double> Periodic(double firstMs, int count, std::vector<double> offsetsMs = {0.0}) {
    std::vector<double> startsMs;
    for (int k = 0; k < count; ++k) {
        startsMs.push_back(firstMs + k * kPeriodMs +
                           offsetsMs[static_cast<std::size_t>(k) % offsetsMs.size()]);
    }
    return startsMs;
}

MATCHER_P2(IsPattern, periodMs, slowCalls, "") {
    return arg.id == TSpeedTestId::cbDACDirect1 && arg.slowCalls == slowCalls &&
           std::fabs(arg.periodMs - periodMs) <= 0.05 * periodMs;
}

TEST(StallFinder, NamesAPlantedPeriodWithJitter) {
    // Up to 0.6 ms early or late (4% of the period), and the call in
    // progress up to 0.1 ms before.
    const std::vector<double> jitterMs{0.3, -0.6, 0.0, 0.55, -0.2, 0.6, -0.45, 0.1, -0.3};
    const auto patterns =
        PatternsOf({LoopWith(1, TSpeedTestId::cbDACDirect1, 3.0, Periodic(20.0, 50, jitterMs))});
    ASSERT_THAT(patterns, testing::ElementsAre(IsPattern(kPeriodMs, 50u)));
    EXPECT_NEAR(patterns[0].periodMs, kPeriodMs, 0.02);
    EXPECT_EQ(timeline::StallLine(patterns[0], "."),
              "cbDACDirect1: 50 slow calls, about every 16.0 ms");
}

// Passes back to back from `startMs`: `count` passes of `passMs` for each
// entry, in order.
Loop LoopOf(unsigned run, double startMs, const std::vector<std::pair<int, double>> &spans) {
    Loop loop{.run = run, .id = TSpeedTestId::cbDACDirect1, .startMs = startMs, .passMs = {}};
    for (const auto &[count, passMs] : spans) {
        loop.passMs.insert(loop.passMs.end(), static_cast<std::size_t>(count), passMs);
    }
    return loop;
}

// 51 stalls on the period from 10 ms and stray slow calls 0.4 of the way
// into each of the given intervals (counted from 0): each stray splits an
// interval on the period into two that fit no multiple of it.
std::vector<double> StallsWithStrays(const std::vector<int> &splitIntervals) {
    std::vector<double> startsMs = Periodic(10.0, 51);
    for (const int interval : splitIntervals) {
        startsMs.push_back(10.0 + (interval + 0.4) * kPeriodMs);
    }
    std::sort(startsMs.begin(), startsMs.end());
    return startsMs;
}

// Every fifth interval split from the third on: 10 strays, the most that
// 50 intervals take; then one more.
std::vector<int> EveryFifthInterval(int extra) {
    std::vector<int> intervals;
    for (int interval = 2; interval < 50; interval += 5) {
        intervals.push_back(interval);
    }
    for (int more = 0; more < extra; ++more) {
        intervals.push_back(49);
    }
    return intervals;
}

// The stalls but those at the given places.
std::vector<double> Missing(std::vector<double> startsMs, const std::vector<std::size_t> &gone) {
    for (auto at = gone.rbegin(); at != gone.rend(); ++at) {
        startsMs.erase(startsMs.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    return startsMs;
}

// Each stall held over two calls: the call after the held one is held
// too (LoopWith's filler calls take 0.1 ms).
std::vector<double> HeldOverTwoCalls(const std::vector<double> &stallsMs, double stallMs) {
    std::vector<double> startsMs;
    for (const double stallStartMs : stallsMs) {
        startsMs.push_back(stallStartMs);
        startsMs.push_back(stallStartMs + stallMs + 0.05);
    }
    return startsMs;
}

std::vector<Loop> WarmUpInEachOfThreeRuns() {
    std::vector<Loop> loops;
    for (unsigned run = 1; run <= 3; ++run) {
        loops.push_back(LoopOf(run, (run - 1) * 1000.0, {{5, 1.0}, {300, 0.1}}));
    }
    return loops;
}

struct ShapeCase {
    const char *name;
    std::vector<Loop> loops;
    std::size_t slowCalls; // 0: no pattern
};

void PrintTo(const ShapeCase &c, std::ostream *out) {
    *out << c.name;
}

class StallShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(StallShapes, NamesARecurringStallAndNothingElse) {
    const ShapeCase &c = GetParam();
    const auto patterns = PatternsOf(c.loops);
    if (c.slowCalls == 0) {
        EXPECT_THAT(patterns, testing::IsEmpty());
    } else {
        EXPECT_THAT(patterns, testing::ElementsAre(IsPattern(kPeriodMs, c.slowCalls)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StallShapes,
    testing::Values(
        ShapeCase{
            "periodic", {LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0, Periodic(5.0, 40))}, 40},
        // A missed stall doubles an interval, which still fits.
        ShapeCase{"periodic_with_missed_stalls",
                  {LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0,
                            Missing(Periodic(5.0, 40), {5, 17, 18, 30}))},
                  36},
        // Slow calls back to back are one slow spell: the stall's, counted once.
        ShapeCase{"two_slow_calls_a_stall",
                  {LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0,
                            HeldOverTwoCalls(Periodic(5.0, 40), 2.0))},
                  40},
        // 20 slow calls of 2 ms back to back: their intervals are their own
        // length, and no call lies between them.
        ShapeCase{"one_slow_spell", {LoopOf(1, 0.0, {{100, 0.1}, {20, 2.0}, {100, 0.1}})}, 0},
        // The first calls of each loop slow, the same in every run.
        ShapeCase{"warm_up", WarmUpInEachOfThreeRuns(), 0},
        // One stray for every 5 stalls: 40 of 60 intervals on the period,
        // two thirds exactly.
        ShapeCase{
            "strays_at_the_threshold",
            {LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0, StallsWithStrays(EveryFifthInterval(0)))},
            51},
        // One more: 39 of 61.
        ShapeCase{
            "strays_past_the_threshold",
            {LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0, StallsWithStrays(EveryFifthInterval(1)))},
            0}),
    [](const auto &param) { return std::string(param.param.name); });

// Uniform in (0, 1) from the generator's bits alone: the same numbers on
// every standard library.
double Uniform(std::mt19937 &bits) {
    return (static_cast<double>(bits()) + 0.5) / 4294967296.0;
}

TEST(StallFinder, RandomSlowCallsHaveNoPeriod) {
    // Slow calls as a system's other work makes them: at exponential
    // (Poisson) intervals, 50 ms on average after the 7 ms that a slow
    // call and the next call take, 6 ms each among 1 ms calls.
    // Many draws of each size, in one run and spread over several.
    std::size_t named = 0;
    int draws = 0;
    for (const int slowCalls : {8, 9, 12, 20, 50, 200, 1000}) {
        for (std::uint32_t seed = 1; seed <= 100; ++seed) {
            std::mt19937 bits(seed);
            std::vector<double> startsMs;
            double atMs = 0;
            for (int call = 0; call < slowCalls; ++call) {
                atMs += 7.0 - 50.0 * std::log(Uniform(bits));
                startsMs.push_back(atMs);
            }
            const std::vector<double> firstHalf(startsMs.begin(), startsMs.begin() + slowCalls / 2);
            const std::vector<double> secondHalf(startsMs.begin() + slowCalls / 2, startsMs.end());
            named += PatternsOf({LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0, startsMs, 1.0, 6.0)})
                         .size();
            named += PatternsOf({LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0, firstHalf, 1.0, 6.0),
                                 LoopWith(2, TSpeedTestId::cbDACDirect1, secondHalf.front() - 1.0,
                                          secondHalf, 1.0, 6.0)})
                         .size();
            draws += 2;
        }
    }
    EXPECT_EQ(named, 0) << "of " << draws << " draws";
}

struct CountCase {
    const char *name;
    int stalls;
    double stallMs; // how long the slow call is held; the other calls take 0.1 ms
    std::size_t named;
};

class StallFinderCount : public testing::TestWithParam<CountCase> {};

TEST_P(StallFinderCount, NeedsEightSlowCallsAboveFiveTimesTheMedian) {
    const CountCase &c = GetParam();
    const auto patterns = PatternsOf(
        {LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0, Periodic(5.0, c.stalls), 0.1, c.stallMs)});
    EXPECT_EQ(patterns.size(), c.named);
}

INSTANTIATE_TEST_SUITE_P(Cases, StallFinderCount,
                         testing::Values(CountCase{"seven", 7, 2.0, 0},
                                         CountCase{"eight", 8, 2.0, 1},
                                         // The slow pass takes the time up to the stall too: up
                                         // to 0.1 ms more than stallMs.
                                         CountCase{"under_five_times_the_median", 40, 0.38, 0},
                                         CountCase{"over_five_times_the_median", 40, 0.52, 1}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(StallFinder, IntervalsAreTakenWithinOneTestOfOneRunOnly) {
    // Eight runs, each with two stalls of cbDACDirect1 on the period, then
    // a loop of cbC3Scan with two slow calls off it, further apart in each
    // run. The runs start 1000 ms apart, 62.5 periods: joined across the
    // runs, 7 of 15 intervals would be off the period.
    const auto runStartMs = [](unsigned run) { return (run - 1) * 1000.0; };
    std::vector<Loop> loops;
    std::vector<double> allStartsMs;
    for (unsigned run = 1; run <= 8; ++run) {
        const std::vector<double> startsMs = Periodic(runStartMs(run) + 2.0, 2);
        loops.push_back(LoopWith(run, TSpeedTestId::cbDACDirect1, runStartMs(run), startsMs));
        loops.push_back(LoopWith(run, TSpeedTestId::cbC3Scan, runStartMs(run) + 100.0,
                                 {runStartMs(run) + 105.0, runStartMs(run) + 128.0 + 4.0 * run}));
        allStartsMs.insert(allStartsMs.end(), startsMs.begin(), startsMs.end());
    }
    EXPECT_THAT(PatternsOf(loops), testing::ElementsAre(IsPattern(kPeriodMs, 16u)));

    // The same slow calls in one loop are joined, and fall short.
    EXPECT_THAT(PatternsOf({LoopWith(1, TSpeedTestId::cbDACDirect1, 0.0, allStartsMs)}),
                testing::IsEmpty());
}

TEST(StallFinder, KeepsTheFirstSlowCallsOfEachTestOnly) {
    // 1 ms calls and a stall of 8 ms every 16 ms, in loops of 500 stalls.
    StallFinder finder;
    const int loopCount = static_cast<int>(StallFinder::kKeptPerTest) / 500 + 2;
    for (int loop = 0; loop < loopCount; ++loop) {
        const double startMs = loop * 10'000.0;
        const Loop placed = LoopWith(static_cast<unsigned>(loop + 1), TSpeedTestId::cbDACDirect1,
                                     startMs, Periodic(startMs + 1.5, 500), 1.0, 8.0);
        finder.Add(placed.Placed());
    }
    EXPECT_THAT(finder.Patterns(),
                testing::ElementsAre(IsPattern(kPeriodMs, StallFinder::kKeptPerTest)));
}

// Two libraries' runs in turns, A B B A, 30 stalls a loop on each side's
// own period (0: none).
std::vector<Loop> SidesInTurns(double periodAMs, double periodBMs) {
    std::vector<Loop> loops;
    const char *const sides[] = {"A", "B", "B", "A"};
    for (unsigned run = 1; run <= 4; ++run) {
        const std::string side = sides[run - 1];
        const double periodMs = side == "A" ? periodAMs : periodBMs;
        const double startMs = (run - 1) * 2000.0;
        std::vector<double> stallsMs;
        for (int stall = 0; periodMs > 0 && stall < 30; ++stall) {
            stallsMs.push_back(startMs + 5.0 + stall * periodMs);
        }
        Loop loop = LoopWith(run, TSpeedTestId::cbDACDirect1, startMs, stallsMs);
        loop.side = side;
        loops.push_back(std::move(loop));
    }
    return loops;
}

struct SidePeriod {
    const char *side;
    double periodMs;
};

struct SidesCase {
    const char *name;
    double periodAMs;
    double periodBMs;
    std::vector<SidePeriod> patterns;
};

void PrintTo(const SidesCase &c, std::ostream *out) {
    *out << c.name;
}

class StallSides : public testing::TestWithParam<SidesCase> {};

TEST_P(StallSides, FindsEachSidesStallInItsOwnRuns) {
    const SidesCase &c = GetParam();
    const auto patterns = PatternsOf(SidesInTurns(c.periodAMs, c.periodBMs));
    ASSERT_EQ(patterns.size(), c.patterns.size());
    for (std::size_t index = 0; index < patterns.size(); ++index) {
        EXPECT_EQ(patterns[index].side, c.patterns[index].side);
        EXPECT_NEAR(patterns[index].periodMs, c.patterns[index].periodMs, 0.01);
        EXPECT_EQ(patterns[index].slowCalls, 60u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StallSides,
                         testing::Values(
                             // Pooled, the intervals of 16 and 24 ms have a median between them.
                             SidesCase{"two_periods", 16.0, 24.0, {{"A", 16.0}, {"B", 24.0}}},
                             // Pooled, 32 ms is twice 16 ms and B's stall would pass for A's.
                             SidesCase{"a_multiple", 16.0, 32.0, {{"A", 16.0}, {"B", 32.0}}},
                             SidesCase{"only_b", 0.0, 24.0, {{"B", 24.0}}}),
                         [](const auto &param) { return std::string(param.param.name); });

struct LineCase {
    double periodMs;
    const char *separator;
    const char *line;
    const char *side = "";
};

class StallLineText : public testing::TestWithParam<LineCase> {};

TEST_P(StallLineText, GivesThePeriodWithThreeSignificantDigits) {
    const LineCase &c = GetParam();
    const StallPattern pattern{
        .id = TSpeedTestId::cbDACDirect1, .side = c.side, .periodMs = c.periodMs, .slowCalls = 41};
    EXPECT_EQ(timeline::StallLine(pattern, c.separator), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StallLineText,
    testing::Values(LineCase{16.0, ".", "cbDACDirect1: 41 slow calls, about every 16.0 ms"},
                    LineCase{16.04, ",", "cbDACDirect1: 41 slow calls, about every 16,0 ms"},
                    LineCase{9.996, ".", "cbDACDirect1: 41 slow calls, about every 10.0 ms"},
                    LineCase{99.96, ",", "cbDACDirect1: 41 slow calls, about every 100 ms"},
                    LineCase{1234.5, ".", "cbDACDirect1: 41 slow calls, about every 1230 ms"},
                    LineCase{1.0, ",", "cbDACDirect1: 41 slow calls, about every 1,00 ms"},
                    LineCase{0.5, ".", "cbDACDirect1: 41 slow calls, about every 0.500 ms"},
                    LineCase{0.0012345, ",", "cbDACDirect1: 41 slow calls, about every 0,00123 ms"},
                    LineCase{16.0, ".", "cbDACDirect1 (B): 41 slow calls, about every 16.0 ms",
                             "B"}));

} // namespace
