// The timeline picture: lanes, scales and texts laid out from the calls.
#include "pictures/tests/picture_shapes.h"
#include "pictures/timeline_plot.h"
#include "timeline/tests/placed_calls.h"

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

using pictures_tests::All;
using pictures_tests::Texts;
using speedtest::TSpeedTestId;
using timeline_tests::CallTimes;
using timeline_tests::Placed;

const pictures::Text *TextStarting(const std::vector<pictures::Text> &texts,
                                   const std::string &start) {
    const auto found = std::find_if(texts.begin(), texts.end(), [&](const pictures::Text &text) {
        return text.text.starts_with(start);
    });
    return found == texts.end() ? nullptr : &*found;
}

// Calls that start beyond the largest double are put at it: the picture
// still places every dot at a finite point.
TEST(TimelineLayout, PlacesCallsAtTheLargestDoubleInside) {
    timeline::TimelineRecorder recorder;
    recorder.Add(Placed(1, TSpeedTestId::cbDACDirect1, 1e308, {1e308, 1e308, 1}));
    const pictures::Picture picture = pictures::TimelinePictureOf(recorder, "");
    ASSERT_FALSE(All<pictures::Dot>(picture).empty());
    for (const pictures::Dot &dot : All<pictures::Dot>(picture)) {
        EXPECT_TRUE(std::isfinite(dot.centre.x) && std::isfinite(dot.centre.y));
    }
}

// Two tests over two runs: the first test's calls narrow (a linear lane),
// the second's with spikes 40 times its median (a logarithmic lane).
timeline::TimelineRecorder TwoTestsTwoRuns(std::vector<double> &narrow,
                                           std::vector<double> &spiky) {
    narrow = CallTimes(400, 1.0, 1000, 0);
    spiky = CallTimes(400, 0.5, 100, 20);
    timeline::TimelineRecorder recorder;
    recorder.Add(Placed(1, TSpeedTestId::cbDACDirect1, 0, narrow));
    recorder.Add(Placed(1, TSpeedTestId::cbC3Scan, 500, spiky));
    recorder.Add(Placed(2, TSpeedTestId::cbDACDirect1, 1000, narrow));
    recorder.Add(Placed(2, TSpeedTestId::cbC3Scan, 1500, spiky));
    return recorder;
}

TEST(TimelineLayout, LanesWithTheirCallsMedianAndRunsOnOneTimeAxis) {
    std::vector<double> narrow, spiky;
    const pictures::Picture picture =
        pictures::TimelinePictureOf(TwoTestsTwoRuns(narrow, spiky), "400 loops");
    const std::vector<pictures::Text> texts = All<pictures::Text>(picture);
    EXPECT_THAT(Texts(picture),
                testing::IsSupersetOf({"Duration of each call against time (2 runs)", "400 loops",
                                       "time since start (s)", "duration per call (ms)", "run 1",
                                       "run 2", "0", "0.5", "1"}));

    // The lanes in the order the tests ran, one under the other.
    const pictures::Text *first = TextStarting(texts, "cbDACDirect1");
    const pictures::Text *second = TextStarting(texts, "cbC3Scan");
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->at.y, second->at.y);
    const double laneHeight = second->at.y - first->at.y;
    const auto laneOf = [&](double y) {
        return y < first->at.y ? -1 : static_cast<int>((y - first->at.y) / laneHeight);
    };

    // Each call in its lane, left to right in time: the spiky test's dots
    // are in the second lane, its spikes highest.
    const std::vector<pictures::Dot> dots = All<pictures::Dot>(picture);
    ASSERT_FALSE(dots.empty());
    std::map<int, std::size_t> dotsPerLane;
    for (const pictures::Dot &dot : dots) {
        ++dotsPerLane[laneOf(dot.centre.y)];
    }
    EXPECT_THAT(dotsPerLane, testing::ElementsAre(testing::Key(0), testing::Key(1)));

    // A horizontal line across each lane at its median, the narrow lane's
    // in the middle of its calls.
    const std::vector<pictures::Line> lines = All<pictures::Line>(picture);
    std::vector<pictures::Line> medians;
    for (const pictures::Line &line : lines) {
        if (line.colour == pictures::Colour{230, 85, 13}) {
            medians.push_back(line);
        }
    }
    ASSERT_EQ(medians.size(), 2u);
    double lowestDot = 0, highestDot = 1e9;
    for (const pictures::Dot &dot : dots) {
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
    const pictures::Text *run2 = TextStarting(texts, "run 2");
    ASSERT_NE(run2, nullptr);
    const auto oneSecond =
        std::find_if(texts.begin(), texts.end(), [&](const pictures::Text &text) {
            return text.text == "1" && text.anchor == pictures::TextAnchor::middle;
        });
    ASSERT_NE(oneSecond, texts.end());
    const bool lineAtRun2 =
        std::any_of(lines.begin(), lines.end(), [&](const pictures::Line &line) {
            return line.colour == pictures::Colour{110, 110, 110} &&
                   line.from.x == oneSecond->at.x && line.from.y < first->at.y &&
                   line.to.y > second->at.y + 80;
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
        timeline::TimelineRecorder recorder;
        recorder.Add(Placed(1, TSpeedTestId::cbGetScanV, 0, each.times));
        const std::vector<pictures::Text> texts =
            All<pictures::Text>(pictures::TimelinePictureOf(recorder, ""));
        const pictures::Text *note = TextStarting(texts, "median ");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text.ends_with("; logarithmic"), each.logarithmic) << note->text;
        for (const pictures::Dot &dot :
             All<pictures::Dot>(pictures::TimelinePictureOf(recorder, ""))) {
            EXPECT_TRUE(std::isfinite(dot.centre.y));
            EXPECT_GT(dot.centre.y, note->at.y) << "inside its lane";
            EXPECT_LT(dot.centre.y, note->at.y + 100);
        }
    }
}

// However many calls, a lane draws at most two dots per unit across and
// the slow calls kept.
TEST(TimelineLayout, DrawsABoundedNumberOfDots) {
    timeline::TimelineRecorder recorder;
    const std::vector<double> times = CallTimes(65535, 0.05, 50, 2);
    for (unsigned run = 1; run <= 13; ++run) {
        recorder.Add(Placed(run, TSpeedTestId::cbDACDirect1, (run - 1) * 4000.0, times));
    }
    const pictures::Picture picture = pictures::TimelinePictureOf(recorder, "");
    const std::size_t dots = All<pictures::Dot>(picture).size();
    EXPECT_LE(dots, 2 * 1000 + timeline::TimelineLane::kMostSlowCalls);
    EXPECT_GT(dots, 1000u);
    const std::string capped = "; the slowest 1000 of " +
                               std::to_string(recorder.Lanes()[0].SlowCallCount()) +
                               " above p99 in red; logarithmic";
    EXPECT_THAT(Texts(picture), testing::Contains(testing::EndsWith(capped)));
}

// Text from the environment reaches the painters escaped, and a long
// subtitle is shortened in the middle.
TEST(TimelineLayout, ShowsOutsideTextSafely) {
    timeline::TimelineRecorder recorder;
    recorder.Add(Placed(1, TSpeedTestId::cbFWScan, 0, {1, 2}));
    const pictures::Picture picture = pictures::TimelinePictureOf(
        recorder, std::string("host\x1b[2J \xff end") + std::string(300, 'x'));
    EXPECT_TRUE(picture.description.starts_with("host\\x1b[2J \xEF\xBF\xBD end"));
    const std::vector<pictures::Text> texts = All<pictures::Text>(picture);
    const pictures::Text *subtitle = TextStarting(texts, "host\\x1b[2J \xEF\xBF\xBD end");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_THAT(subtitle->text, testing::HasSubstr("\xE2\x80\xA6"));
    EXPECT_LT(subtitle->text.size(), 160u);
}

} // namespace
