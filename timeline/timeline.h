#pragma once

#include "speedtest/pass_times.h"
#include "speedtest/types.h"
#include "timeline/pass_timeline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The picture of every call against time: per test a lane, each call a dot
// at its start since time 0 and its duration. Fed test by test as the runs
// hand their results on, its memory bounded whatever the loops and runs:
// each lane keeps per column of time its fastest and slowest call, and the
// calls above the p99 of their test in their run, the slowest
// TimelineLane::kMostSlowCalls of them.
namespace timeline {

// One call on the time line.
struct TimelineCall {
    double startMs = 0; // since time 0
    double durationMs = 0;

    friend bool operator==(const TimelineCall &, const TimelineCall &) = default;
};

// A test's calls of every run, thinned as they come.
class TimelineLane {
public:
    // Columns of time that a lane keeps its fastest and slowest call of:
    // at least half of them span the lane's last call, more than a picture
    // has pixel columns across.
    static constexpr std::size_t kColumns = 2048;
    // The calls above their run's p99 kept at the most: the slowest.
    static constexpr std::size_t kMostSlowCalls = 1000;

    explicit TimelineLane(speedtest::TSpeedTestId id);

    void Add(const PlacedPasses &passes);

    speedtest::TSpeedTestId Id() const { return id_; }
    // Every call added, for the median and the count.
    const speedtest::PassTimes &Times() const { return times_; }
    // The smallest duration above 0; 0 when there is none.
    double LowestPositiveMs() const { return lowestPositiveMs_; }
    // The width of a column of time, a power of two of milliseconds
    // (column i spans [i, i + 1) times it).
    double ColumnMs() const { return columnMs_; }
    // Per column of time that has calls, its fastest and its slowest (one
    // when they are the same call), in order of time.
    std::vector<TimelineCall> ColumnCalls() const;
    // The calls above the p99 of their run, the slowest kMostSlowCalls of
    // them, in order of time.
    std::vector<TimelineCall> SlowCalls() const;
    // How many calls were above the p99 of their run, kept or not.
    std::uint64_t SlowCallCount() const { return slowCallCount_; }
    // The end of its last call.
    double EndMs() const { return endMs_; }

private:
    struct Column {
        bool used = false;
        TimelineCall fastest, slowest;

        void Take(const TimelineCall &call);
    };

    void Widen(double startMs); // until `startMs` falls into a column
    void AddSlow(const TimelineCall &call);

    speedtest::TSpeedTestId id_;
    speedtest::PassTimes times_;
    double lowestPositiveMs_ = 0;
    double endMs_ = 0;
    double columnMs_ = 1.0 / 1024; // about a microsecond, widened as the calls come
    std::vector<Column> columns_;
    std::vector<TimelineCall> slowest_; // a heap, the fastest of them on top
    std::uint64_t slowCallCount_ = 0;
};

// All lanes, in the order their tests first ran, and where each run began.
class TimelineRecorder {
public:
    void Add(const PlacedPasses &passes);

    const std::vector<TimelineLane> &Lanes() const { return lanes_; }
    // Per run from run 1, the start of its first call.
    const std::vector<double> &RunStartsMs() const { return runStartsMs_; }
    // The end of the last call.
    double EndMs() const { return endMs_; }

private:
    std::vector<TimelineLane> lanes_;
    std::vector<double> runStartsMs_;
    double endMs_ = 0;
};

} // namespace timeline
