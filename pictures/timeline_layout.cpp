/*
 * Turns the recorded calls into a list of lines, dots and texts. TimelinePictureOf sets the height
 * from the number of lanes, then adds the heading, one time axis shared by the lanes, the run
 * starts, each test's lane and the legend. Each lane picks its own duration scale, so heights can
 * be compared within a lane but not between lanes. Times arrive in milliseconds; the time axis
 * counts in seconds, so starts are divided by 1000 before they are placed.
 */
#include "pictures/picture_layout.h"
#include "pictures/timeline_plot.h"

#include "speedtest/catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

// Where everything of the picture of the calls against time goes, in
// units; the painters only draw it.
namespace pictures {

namespace {

using timeline::TimelineCall;
using timeline::TimelineLane;
using timeline::TimelineRecorder;

constexpr double kLeft = 80;
constexpr double kRight = 40;
// Leaves room above the lanes for the heading, the duration caption at 82 and the run numbers at
// 98; y grows downwards.
constexpr double kLanesTop = 104;
constexpr double kLaneHeader = 20; // the test's name and figures
constexpr double kLanePlot = 80;   // the calls
// Header and plot take 20 + 80 = 100 units, which leaves 12 between lanes. A pitch below 100 would
// make them overlap.
constexpr double kLanePitch = 112;
// Has to hold the axis title and both legend lines, the last of which starts 68 units below the
// lanes.
constexpr double kBottom = 100;
constexpr double kLaneName = 200; // at most, before the lane's figures

// Run boundaries closer than this to the one drawn before are left out;
// their numbers need more room.
constexpr double kRunLineGap = 3;
constexpr double kRunLabelGap = 40;

constexpr Colour kCalls{33, 113, 181, 140};
constexpr Colour kSlowCalls{203, 24, 29, 190};
// The layout tests find the median lines by this exact colour, and the run lines by that of
// kRunLine.
constexpr Colour kMedian{230, 85, 13};
constexpr Colour kLaneEdge{150, 150, 150};
constexpr Colour kRunLine{110, 110, 110};

// Of the calls kept per column of time, per column of the picture (one
// unit wide) the fastest and the slowest: what a painter can show.
std::vector<TimelineCall> DrawnCalls(const TimelineLane &lane, const Scale &time) {
    // Keyed by column, so the dots come out from left to right, at most two for each column
    // however many calls there are.
    std::map<std::int64_t, std::pair<TimelineCall, TimelineCall>> columns;
    for (const TimelineCall &call : lane.ColumnCalls()) {
        const auto column = static_cast<std::int64_t>(std::floor(time.At(call.startMs / 1000)));
        // The first call of a column stands as both its fastest and its slowest; later ones
        // replace either only when strictly faster or slower, so among equals the earliest seen
        // stays.
        const auto [found, added] = columns.try_emplace(column, call, call);
        auto &[fastest, slowest] = found->second;
        if (call.durationMs < fastest.durationMs) {
            fastest = call;
        }
        if (call.durationMs > slowest.durationMs) {
            slowest = call;
        }
    }
    std::vector<TimelineCall> drawn;
    for (const auto &[column, calls] : columns) {
        drawn.push_back(calls.first);
        // A column with one call, or with calls of equal duration, gives a single dot.
        if (calls.second != calls.first) {
            drawn.push_back(calls.second);
        }
    }
    return drawn;
}

// A lane's duration scale: logarithmic when its calls' spread asks for it.
Scale DurationScale(const TimelineLane &lane, double bottom, double top) {
    const double slowest = lane.Times().Max();
    // A logarithmic scale cannot start at 0, so the spread is judged from the lowest positive
    // time: calls of 0, 0.1 and 10 ms count as 0.1 to 10 and come out logarithmic. A linear scale
    // starts at the true minimum, which may be 0.
    const Scale bySpread = Scale::BySpread(lane.LowestPositiveMs(), slowest, bottom, top);
    return bySpread.Logarithmic() ? bySpread
                                  : Scale::Linear(lane.Times().Min(), slowest, bottom, top);
}

std::string LaneNote(const TimelineLane &lane, const Scale &durations) {
    std::string note = "median " + DecimalText(lane.Times().Spread().medianMs) + " ms, " +
                       std::to_string(lane.Times().Count()) + " calls";
    // Said only when some slow calls were left out; with exactly kMostSlowCalls of them, each is
    // drawn.
    if (lane.SlowCallCount() > TimelineLane::kMostSlowCalls) {
        note += "; the slowest " + std::to_string(TimelineLane::kMostSlowCalls) + " of " +
                std::to_string(lane.SlowCallCount()) + " above p99 in red";
    }
    // The tests look for this at the very end of the note, so further remarks belong before it.
    return note + (durations.Logarithmic() ? "; logarithmic" : "");
}

void LayOutLane(std::vector<Shape> &shapes, const TimelineLane &lane, const Scale &time,
                double top) {
    // For the first lane, with its top at 104, the plot runs from 124 down to 204, and the next
    // lane starts at 216.
    const double plotTop = top + kLaneHeader;
    const double plotBottom = plotTop + kLanePlot;
    const double right = kPictureWidth - kRight;
    const Scale durations = DurationScale(lane, plotBottom, plotTop);

    for (const double tick : durations.Ticks(4, 12)) {
        const double y = durations.At(tick);
        shapes.push_back(Line{{kLeft, y}, {right, y}, kGrid, 1});
        // A text is placed by its base line, so it is moved down by a share of its size to centre
        // the figure on its grid line.
        AddText(shapes, {kLeft - 5, y + kMiddleToBaseLine * 10}, TextAnchor::end, 10, kBlack,
                DecimalText(tick));
    }
    shapes.push_back(Line{{kLeft, plotTop}, {kLeft, plotBottom}, kBlack, 1});
    shapes.push_back(Line{{kLeft, plotBottom}, {right, plotBottom}, kLaneEdge, 1});

    const auto at = [&](const TimelineCall &call) {
        return Point{time.At(call.startMs / 1000), durations.At(call.durationMs)};
    };
    for (const TimelineCall &call : DrawnCalls(lane, time)) {
        shapes.push_back(Dot{at(call), 1.2, kCalls});
    }
    // These are not thinned by column. They follow the other dots in the list and are larger, so a
    // painter that draws in order leaves them visible on top.
    for (const TimelineCall &call : lane.SlowCalls()) {
        shapes.push_back(Dot{at(call), 1.8, kSlowCalls});
    }
    const double median = durations.At(lane.Times().Spread().medianMs);
    shapes.push_back(Line{{kLeft, median}, {right, median}, kMedian, 1.2});

    // Centres the name in the header. The smaller note uses the same base line, so the two read as
    // one line.
    const double baseLine = top + kMiddleToBaseLine * 13 + kLaneHeader / 2;
    AddText(shapes, {kLeft, baseLine}, TextAnchor::start, 13, kBlack,
            Fitted(std::string(speedtest::SpeedTestName(lane.Id())), 13, kLaneName), true);
    // The note gets what the name's 200 units and a gap of 8 leave of the lane's width, so the two
    // cannot run into each other.
    AddText(shapes, {right, baseLine}, TextAnchor::end, 11, kGrey,
            Fitted(LaneNote(lane, durations), 11, right - kLeft - kLaneName - 8));
}

// A thin line where each run starts, with its number where there is room.
void LayOutRuns(std::vector<Shape> &shapes, const std::vector<double> &runStartsMs,
                const Scale &time, double bottom) {
    // Far enough left of the plot, which begins at 80, that the first run gets both its line and
    // its number: 80 - (-40) = 120.
    double lastLine = -kRunLabelGap;
    double lastLabel = -kRunLabelGap;
    for (std::size_t run = 0; run < runStartsMs.size(); ++run) {
        const double x = time.At(runStartsMs[run] / 1000);
        // Measured from the last line drawn, not from the run before: of starts at 80, 82 and 84
        // the first and third are drawn. The starts must come in ascending order, since one
        // further left would be skipped.
        if (x - lastLine < kRunLineGap) {
            continue;
        }
        shapes.push_back(Line{{x, kLanesTop - 16}, {x, bottom}, kRunLine, 0.8});
        lastLine = x;
        // Only a run whose line was drawn can get a number. With lines at 80, 100 and 125, the
        // first and third are numbered, and the numbers stay those of the runs, with gaps.
        if (x - lastLabel >= kRunLabelGap) {
            AddText(shapes, {x + 3, kLanesTop - 6}, TextAnchor::start, 10, kGrey,
                    "run " + std::to_string(run + 1));
            lastLabel = x;
        }
    }
}

} // namespace

Picture TimelinePictureOf(const TimelineRecorder &recorder, const std::string &subtitle) {
    const std::vector<TimelineLane> &lanes = recorder.Lanes();
    const std::size_t runs = recorder.RunStartsMs().size();
    // Two lanes end at 104 + 2 * 112 = 328, for a height of 428. Without lanes the axis sits
    // directly at kLanesTop.
    const double plotBottom = kLanesTop + kLanePitch * static_cast<double>(lanes.size());
    Picture picture;
    picture.width = kPictureWidth;
    picture.height = plotBottom + kBottom;
    AddHeading(picture,
               "Duration of each call against time (" + std::to_string(runs) +
                   (runs == 1 ? " run)" : " runs)"),
               subtitle);
    std::vector<Shape> &shapes = picture.shapes;
    AddText(shapes, {16, 82}, TextAnchor::start, 12, kBlack, "duration per call (ms)");

    // One scale for the axis, the run lines and the lanes keeps calls of the same moment under one
    // another.
    const Scale time = Scale::Linear(0, recorder.EndMs() / 1000, kLeft, kPictureWidth - kRight);
    AddBottomAxis(shapes, time, kLanesTop, plotBottom, kLeft, kPictureWidth - kRight);
    if (runs >= 2) {
        LayOutRuns(shapes, recorder.RunStartsMs(), time, plotBottom);
    }
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        LayOutLane(shapes, lanes[i], time, kLanesTop + kLanePitch * static_cast<double>(i));
    }

    // Centred under the plot, not the picture: the wider left margin puts it 20 units right of the
    // picture's middle.
    AddText(shapes, {(kLeft + kPictureWidth - kRight) / 2, plotBottom + 26 + kAscent * 13},
            TextAnchor::middle, 13, kBlack, "time since start (s)");
    AddText(shapes, {16, plotBottom + 52 + kAscent * 11}, TextAnchor::start, 11, kGrey,
            "Dot: a call (of each column of the picture, its fastest and its slowest); red: a "
            "call above its run's p99,");
    // The number is taken from the constant, so the legend keeps to the limit the recorder
    // applies.
    AddText(shapes, {16, plotBottom + 68 + kAscent * 11}, TextAnchor::start, 11, kGrey,
            "the slowest " + std::to_string(TimelineLane::kMostSlowCalls) +
                " per test. Orange line: the test's median. Grey line: where a run starts.");
    return picture;
}

std::string RenderTimeline(const TimelineRecorder &recorder, const std::string &subtitle,
                           PlotFormat format) {
    const Picture picture = TimelinePictureOf(recorder, subtitle);
    // Any format other than svg is drawn as a PNG, so a format added to PlotFormat needs its own
    // case here.
    return format == PlotFormat::svg ? SvgOf(picture) : PngOf(picture);
}

} // namespace pictures
