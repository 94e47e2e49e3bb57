// The timeline picture: its lanes thinned as the calls come, and its layout.
#include "report/tests/picture_shapes.h"
#include "report/timeline.h"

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

using report_tests::All;
using report_tests::Texts;

using report::TimelineCall;
using report::TimelineLane;
using speedtest::TSpeedTestId;

// Times as a device's calls are, the same on every run: most near
// `typicalMs`, spread a little, and every `spikeEvery`-th call `spikeMs`.
std::vector<double> CallTimes(std::size_t count, double typicalMs, std::size_t spikeEvery,
                              double spikeMs) {
    std::vector<double> times;
    for (std::size_t i = 0; i < count; ++i) {
        const double spread = static_cast<double>((i * 7919) % 1000) / 1000.0; // 0 to 1
        times.push_back(i % spikeEvery == spikeEvery - 1 ? spikeMs + spread
                                                         : typicalMs * (0.9 + 0.2 * spread));
    }
    return times;
}

report::PlacedPasses Placed(unsigned run, TSpeedTestId id, double loopStartMs,
                            const std::vector<double> &passMs) {
    const speedtest::PassSpread spread = speedtest::ExactSpread(passMs);
    return {.run = run,
            .id = id,
            .loopStartMs = loopStartMs,
            .medianMs = spread.medianMs,
            .p99Ms = spread.p99Ms,
            .passMs = passMs};
}

std::vector<TimelineCall> CallsOf(const report::PlacedPasses &placed) {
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
    report::TimelineRecorder recorder;
    recorder.Add(Placed(1, TSpeedTestId::cbDACDirect1, 1e308, passMs));
    const TimelineLane &lane = recorder.Lanes().at(0);
    EXPECT_EQ(lane.EndMs(), largest);
    EXPECT_THAT(lane.ColumnCalls(), testing::Contains(TimelineCall{largest, 1}));
    const report::Picture picture = report::TimelinePictureOf(recorder, "");
    for (const report::Dot &dot : All<report::Dot>(picture)) {
        EXPECT_TRUE(std::isfinite(dot.centre.x) && std::isfinite(dot.centre.y));
    }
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
    report::TimelineRecorder recorder;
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

// --- the layout ---

const report::Text *TextStarting(const std::vector<report::Text> &texts, const std::string &start) {
    const auto found = std::find_if(texts.begin(), texts.end(), [&](const report::Text &text) {
        return text.text.starts_with(start);
    });
    return found == texts.end() ? nullptr : &*found;
}

// Two tests over two runs: the first test's calls narrow (a linear lane),
// the second's with spikes 40 times its median (a logarithmic lane).
report::TimelineRecorder TwoTestsTwoRuns(std::vector<double> &narrow, std::vector<double> &spiky) {
    narrow = CallTimes(400, 1.0, 1000, 0);
    spiky = CallTimes(400, 0.5, 100, 20);
    report::TimelineRecorder recorder;
    recorder.Add(Placed(1, TSpeedTestId::cbDACDirect1, 0, narrow));
    recorder.Add(Placed(1, TSpeedTestId::cbC3Scan, 500, spiky));
    recorder.Add(Placed(2, TSpeedTestId::cbDACDirect1, 1000, narrow));
    recorder.Add(Placed(2, TSpeedTestId::cbC3Scan, 1500, spiky));
    return recorder;
}

TEST(TimelineLayout, LanesWithTheirCallsMedianAndRunsOnOneTimeAxis) {
    std::vector<double> narrow, spiky;
    const report::Picture picture =
        report::TimelinePictureOf(TwoTestsTwoRuns(narrow, spiky), "400 loops");
    const std::vector<report::Text> texts = All<report::Text>(picture);
    EXPECT_THAT(Texts(picture),
                testing::IsSupersetOf({"Duration of each call against time (2 runs)", "400 loops",
                                       "time since start (s)", "duration per call (ms)", "run 1",
                                       "run 2", "0", "0.5", "1"}));

    // The lanes in the order the tests ran, one under the other.
    const report::Text *first = TextStarting(texts, "cbDACDirect1");
    const report::Text *second = TextStarting(texts, "cbC3Scan");
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->at.y, second->at.y);
    const double laneHeight = second->at.y - first->at.y;
    const auto laneOf = [&](double y) {
        return y < first->at.y ? -1 : static_cast<int>((y - first->at.y) / laneHeight);
    };

    // Each call in its lane, left to right in time: the spiky test's dots
    // are in the second lane, its spikes highest.
    const std::vector<report::Dot> dots = All<report::Dot>(picture);
    ASSERT_FALSE(dots.empty());
    std::map<int, std::size_t> dotsPerLane;
    for (const report::Dot &dot : dots) {
        ++dotsPerLane[laneOf(dot.centre.y)];
    }
    EXPECT_THAT(dotsPerLane, testing::ElementsAre(testing::Key(0), testing::Key(1)));

    // A horizontal line across each lane at its median, the narrow lane's
    // in the middle of its calls.
    const std::vector<report::Line> lines = All<report::Line>(picture);
    std::vector<report::Line> medians;
    for (const report::Line &line : lines) {
        if (line.colour == report::Colour{230, 85, 13}) {
            medians.push_back(line);
        }
    }
    ASSERT_EQ(medians.size(), 2u);
    double lowestDot = 0, highestDot = 1e9;
    for (const report::Dot &dot : dots) {
        if (laneOf(dot.centre.y) == 0) {
            lowestDot = std::max(lowestDot, dot.centre.y);
            highestDot = std::min(highestDot, dot.centre.y);
        }
    }
    EXPECT_EQ(medians[0].from.y, medians[0].to.y);
    EXPECT_GT(medians[0].to.x - medians[0].from.x, 800);
    EXPECT_NEAR(medians[0].from.y, (lowestDot + highestDot) / 2, (lowestDot - highestDot) * 0.1);
    EXPECT_EQ(laneOf(medians[1].from.y), 1);

    // A vertical line where each run starts, numbered: run 2 at its first
    // call, 1 s after time 0, where the time axis has its tick of 1 s.
    const report::Text *run2 = TextStarting(texts, "run 2");
    ASSERT_NE(run2, nullptr);
    const auto oneSecond = std::find_if(texts.begin(), texts.end(), [&](const report::Text &text) {
        return text.text == "1" && text.anchor == report::TextAnchor::middle;
    });
    ASSERT_NE(oneSecond, texts.end());
    const bool lineAtRun2 = std::any_of(lines.begin(), lines.end(), [&](const report::Line &line) {
        return line.colour == report::Colour{110, 110, 110} && line.from.x == oneSecond->at.x &&
               line.from.y < first->at.y && line.to.y > second->at.y + 80;
    });
    EXPECT_TRUE(lineAtRun2);
    EXPECT_EQ(run2->at.x, oneSecond->at.x + 3);
}

// A lane whose calls span more than 20 times is drawn on a logarithmic
// scale; a narrow one on a linear scale; a lane with a call of 0 ms too.
TEST(TimelineLayout, ChoosesEachLanesScaleByItsSpread) {
    struct Case {
        const char *what;
        std::vector<double> times;
        bool logarithmic;
    };
    const Case cases[] = {
        {"narrow", CallTimes(300, 1.0, 1000, 0), false},
        {"20 times", {1, 1, 1, 20}, false},
        {"21 times", {1, 1, 1, 21}, true},
        {"spikes over a 0 ms call", {0, 0.1, 0.1, 0.1, 10}, true},
        {"only 0 ms", {0, 0, 0}, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        report::TimelineRecorder recorder;
        recorder.Add(Placed(1, TSpeedTestId::cbGetScanV, 0, each.times));
        const std::vector<report::Text> texts =
            All<report::Text>(report::TimelinePictureOf(recorder, ""));
        const report::Text *note = TextStarting(texts, "median ");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text.ends_with("; logarithmic"), each.logarithmic) << note->text;
        for (const report::Dot &dot : All<report::Dot>(report::TimelinePictureOf(recorder, ""))) {
            EXPECT_TRUE(std::isfinite(dot.centre.y));
            EXPECT_GT(dot.centre.y, note->at.y) << "inside its lane";
            EXPECT_LT(dot.centre.y, note->at.y + 100);
        }
    }
}

// However many calls, a lane draws at most two dots per unit across and
// the slow calls kept.
TEST(TimelineLayout, DrawsABoundedNumberOfDots) {
    report::TimelineRecorder recorder;
    const std::vector<double> times = CallTimes(65535, 0.05, 50, 2);
    for (unsigned run = 1; run <= 13; ++run) {
        recorder.Add(Placed(run, TSpeedTestId::cbDACDirect1, (run - 1) * 4000.0, times));
    }
    const report::Picture picture = report::TimelinePictureOf(recorder, "");
    const std::size_t dots = All<report::Dot>(picture).size();
    EXPECT_LE(dots, 2 * 1000 + TimelineLane::kMostSlowCalls);
    EXPECT_GT(dots, 1000u);
    const std::string capped = "; the slowest 1000 of " +
                               std::to_string(recorder.Lanes()[0].SlowCallCount()) +
                               " above p99 in red; logarithmic";
    EXPECT_THAT(Texts(picture), testing::Contains(testing::EndsWith(capped)));
}

// Text from the environment reaches the painters escaped, and a long
// subtitle is shortened in the middle.
TEST(TimelineLayout, ShowsOutsideTextSafely) {
    report::TimelineRecorder recorder;
    recorder.Add(Placed(1, TSpeedTestId::cbFWScan, 0, {1, 2}));
    const report::Picture picture = report::TimelinePictureOf(
        recorder, std::string("host\x1b[2J \xff end") + std::string(300, 'x'));
    EXPECT_TRUE(picture.description.starts_with("host\\x1b[2J \xEF\xBF\xBD end"));
    const std::vector<report::Text> texts = All<report::Text>(picture);
    const report::Text *subtitle = TextStarting(texts, "host\\x1b[2J \xEF\xBF\xBD end");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_THAT(subtitle->text, testing::HasSubstr("\xE2\x80\xA6"));
    EXPECT_LT(subtitle->text.size(), 160u);
}

} // namespace
