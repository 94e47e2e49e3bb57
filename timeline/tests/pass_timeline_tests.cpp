// Placing each test's passes on the one time line of all runs.
#include "timeline/pass_timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using speedtest::TSpeedTestId;

// Builds a result as a per-call run hands it on, with a counter of 1 MHz, so 1000 ticks are 1 ms.
speedtest::TestResult Result(TSpeedTestId id, std::int64_t startReading,
                             std::vector<double> passMs) {
    speedtest::TestResult result{.id = id, .startReading = startReading, .frequency = 1'000'000};
    // The spread has to be taken before passMs is moved from on the next line.
    result.perCall = speedtest::ExactSpread(passMs);
    result.passMs = std::move(passMs);
    return result;
}

using Pass = std::tuple<std::size_t, double, double>;

// Records what ForEachPass() hands to its visitor, so that pass numbers, starts and durations can
// be compared together.
std::vector<Pass> PassesOf(const timeline::PlacedPasses &placed) {
    std::vector<Pass> passes;
    placed.ForEachPass([&](std::size_t pass, double startMs, double durationMs) {
        passes.emplace_back(pass, startMs, durationMs);
    });
    return passes;
}

TEST(PassTimeline, TheFirstTestPlacedStartsTimeAndLaterOnesFollowOnTheCounter) {
    timeline::PassTimeline timeline;
    // 1 MHz: 2500 ticks are 2.5 ms.
    const auto first = Result(TSpeedTestId::cbDACDirect1, 10'000, {0.5, 0.25, 1.0});
    const auto second = Result(TSpeedTestId::cbC3Scan, 12'500, {2.0, 4.0});
    // 8,990,000 ticks after the first start: 8990 ms, although it belongs to another run.
    const auto laterRun = Result(TSpeedTestId::cbDACDirect1, 9'000'000, {0.125});

    // The order matters, as the first call sets time 0. The results are named variables because
    // the placed passes only refer to their passMs.
    const timeline::PlacedPasses a = timeline.Place(1, first);
    const timeline::PlacedPasses b = timeline.Place(1, second);
    const timeline::PlacedPasses c = timeline.Place(2, laterRun);

    EXPECT_THAT(PassesOf(a),
                testing::ElementsAre(Pass{1, 0.0, 0.5}, Pass{2, 0.5, 0.25}, Pass{3, 0.75, 1.0}));
    EXPECT_THAT(PassesOf(b), testing::ElementsAre(Pass{1, 2.5, 2.0}, Pass{2, 4.5, 4.0}));
    EXPECT_EQ(c.run, 2u);
    EXPECT_EQ(c.id, TSpeedTestId::cbDACDirect1);
    EXPECT_EQ(c.loopStartMs, 8990.0);
    EXPECT_EQ(a.medianMs, 0.5);
    // The median of 2.0 and 4.0 lies halfway between them.
    EXPECT_EQ(b.medianMs, 3.0);
}

TEST(PassTimeline, StartsOfManyPassesDoNotDriftFromTheirSum) {
    // 65535 passes of 0.1 ms: added up in doubles, the last start would be
    // off in its last digits; the sum is kept wider than the times.
    timeline::PassTimeline timeline;
    const auto result = Result(TSpeedTestId::cbDACDirect1, 0, std::vector<double>(65535, 0.1));
    double last = 0;
    // Each visit overwrites the value, which leaves the start of pass 65535: 65534 passes of 0.1
    // ms come before it, hence 6553.4.
    timeline.Place(1, result).ForEachPass(
        [&](std::size_t, double startMs, double) { last = startMs; });
    EXPECT_DOUBLE_EQ(last, 6553.4);
}

} // namespace
