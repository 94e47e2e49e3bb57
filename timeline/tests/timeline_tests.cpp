// The calls' timeline: its lanes thinned as the calls come.
#include "timeline/tests/placed_calls.h"
#include "timeline/timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using timeline_tests::CallTimes;
using timeline_tests::Placed;

using speedtest::TSpeedTestId;
using timeline::TimelineCall;
using timeline::TimelineLane;

std::vector<TimelineCall> CallsOf(const timeline::PlacedPasses &placed) {
    std::vector<TimelineCall> calls;
    placed.ForEachPass([&](std::size_t, double startMs, double durationMs) {
        calls.push_back({startMs, durationMs});
    });
    return calls;
}

bool Has(const std::vector<TimelineCall> &calls, const TimelineCall &call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Calls whose starts add up past the largest double (no counter gives such
// times, but a lane takes any) are put at it, and the lane and its
// picture stay finite. Found by fuzzing: the columns' widening never ended.
TEST(TimelineLane, PutsCallsThatStartBeyondTheLargestDoubleAtIt) {
    const double largest = std::numeric_limits<double>::max();
    const std::vector<double> passMs = {1e308, 1e308, 1};
    timeline::TimelineRecorder recorder;
    recorder.Add(Placed(1, TSpeedTestId::cbDACDirect1, 1e308, passMs));
    const TimelineLane &lane = recorder.Lanes().at(0);
    EXPECT_EQ(lane.EndMs(), largest);
    EXPECT_THAT(lane.ColumnCalls(), testing::Contains(TimelineCall{largest, 1}));
}

// Each column of time keeps its fastest and its slowest call, through the
// widening of the columns as later calls come; so few points are kept,
// whatever the number of calls.
TEST(TimelineLane, KeepsTheFastestAndSlowestOfEachColumnOfTime) {
    struct Case {
        const char *what;
        std::size_t runs;
        std::size_t calls; // per run
    };
    const Case cases[] = {
        {"fewer calls than columns", 1, 300},
        {"one long run", 1, 65535},
        {"runs of a test far apart", 10, 65535},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        TimelineLane lane(TSpeedTestId::cbDACDirect1);
        std::vector<TimelineCall> all;
        const std::vector<double> times = CallTimes(each.calls, 0.05, 97, 3);
        for (std::size_t run = 0; run < each.runs; ++run) {
            // Another test's calls between the runs of this one.
            const auto placed = Placed(static_cast<unsigned>(run + 1), TSpeedTestId::cbDACDirect1,
                                       static_cast<double>(run) * 9000.0, times);
            lane.Add(placed);
            const std::vector<TimelineCall> calls = CallsOf(placed);
            all.insert(all.end(), calls.begin(), calls.end());
        }
        const std::vector<TimelineCall> kept = lane.ColumnCalls();
        EXPECT_LE(kept.size(), 2 * TimelineLane::kColumns);
        EXPECT_EQ(lane.Times().Count(), all.size());

        std::map<std::int64_t, std::pair<TimelineCall, TimelineCall>> columns;
        for (const TimelineCall &call : all) {
            const auto column =
                static_cast<std::int64_t>(std::floor(call.startMs / lane.ColumnMs()));
            auto [found, added] = columns.try_emplace(column, call, call);
            if (call.durationMs < found->second.first.durationMs) {
                found->second.first = call;
            }
            if (call.durationMs > found->second.second.durationMs) {
                found->second.second = call;
            }
        }
        EXPECT_LE(static_cast<double>(columns.rbegin()->first), TimelineLane::kColumns - 1.0);
        for (const auto &[column, extremes] : columns) {
            EXPECT_TRUE(Has(kept, extremes.first)) << "the fastest of column " << column;
            EXPECT_TRUE(Has(kept, extremes.second)) << "the slowest of column " << column;
        }
        EXPECT_LE(kept.size(), 2 * columns.size()) << "nothing but the extremes";
    }
}

// The calls people look for, those above the p99 of their run, are all
// kept; past the cap, the slowest of them.
TEST(TimelineLane, KeepsTheCallsAboveTheirRunsP99UpToTheSlowest) {
    TimelineLane lane(TSpeedTestId::cbC3Scan);
    const std::vector<double> times = CallTimes(5000, 1.0, 250, 20); // 20 spikes, p99 about 1.1
    const auto placed = Placed(1, TSpeedTestId::cbC3Scan, 0, times);
    lane.Add(placed);
    std::vector<TimelineCall> above;
    for (const TimelineCall &call : CallsOf(placed)) {
        if (call.durationMs > placed.p99Ms) {
            above.push_back(call);
        }
    }
    ASSERT_GE(above.size(), 20u);
    EXPECT_EQ(lane.SlowCalls(), above) << "each, in order of time";
    EXPECT_EQ(lane.SlowCallCount(), above.size());

    // 200 runs of 20 spikes and more: the slowest kMostSlowCalls stay.
    TimelineLane capped(TSpeedTestId::cbC3Scan);
    std::vector<double> durations;
    for (unsigned run = 1; run <= 200; ++run) {
        std::vector<double> spiky = times;
        for (double &time : spiky) {
            time += time > 10 ? run * 0.001 : 0; // later runs' spikes a little slower
        }
        const auto each = Placed(run, TSpeedTestId::cbC3Scan, run * 6000.0, spiky);
        capped.Add(each);
        for (const TimelineCall &call : CallsOf(each)) {
            if (call.durationMs > each.p99Ms) {
                durations.push_back(call.durationMs);
            }
        }
    }
    ASSERT_GT(durations.size(), TimelineLane::kMostSlowCalls);
    EXPECT_EQ(capped.SlowCallCount(), durations.size());
    std::sort(durations.begin(), durations.end(), std::greater<>());
    std::vector<double> kept;
    for (const TimelineCall &call : capped.SlowCalls()) {
        kept.push_back(call.durationMs);
    }
    std::sort(kept.begin(), kept.end(), std::greater<>());
    durations.resize(TimelineLane::kMostSlowCalls);
    EXPECT_EQ(kept, durations);
}

TEST(TimelineRecorder, LanesInTheOrderTheirTestsFirstRanAndWhereEachRunStarts) {
    timeline::TimelineRecorder recorder;
    const std::vector<double> times(4, 0.5);
    recorder.Add(Placed(1, TSpeedTestId::cbC3Scan, 0, times));
    recorder.Add(Placed(1, TSpeedTestId::cbDACDirect1, 3, times));
    recorder.Add(Placed(2, TSpeedTestId::cbC3Scan, 10, times));
    recorder.Add(Placed(2, TSpeedTestId::cbDACDirect1, 13, times));
    ASSERT_EQ(recorder.Lanes().size(), 2u);
    EXPECT_EQ(recorder.Lanes()[0].Id(), TSpeedTestId::cbC3Scan);
    EXPECT_EQ(recorder.Lanes()[1].Id(), TSpeedTestId::cbDACDirect1);
    EXPECT_EQ(recorder.Lanes()[1].Times().Count(), 8u);
    EXPECT_THAT(recorder.RunStartsMs(), testing::ElementsAre(0.0, 10.0));
    EXPECT_EQ(recorder.EndMs(), 15.0);
}

} // namespace
