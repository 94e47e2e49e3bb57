#include "timeline/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Thinning the calls of each test as the runs hand them on.
namespace timeline {

namespace {

constexpr double kLatestMs = std::numeric_limits<double>::max();

// Orders a heap with the fastest call on top.
bool Slower(const TimelineCall &a, const TimelineCall &b) {
    return a.durationMs > b.durationMs;
}

bool Earlier(const TimelineCall &a, const TimelineCall &b) {
    return a.startMs < b.startMs;
}

} // namespace

TimelineLane::TimelineLane(speedtest::TSpeedTestId id) : id_(id), columns_(kColumns) {}

void TimelineLane::Add(const PlacedPasses &passes) {
    times_.Add(passes.passMs);
    passes.ForEachPass([&](std::size_t, double startMs, double durationMs) {
        // A start summed past the largest double (no counter comes near)
        // is put there, so that the columns' widening comes to an end.
        const TimelineCall call{std::clamp(startMs, 0.0, kLatestMs), durationMs};
        if (durationMs > 0 && (lowestPositiveMs_ == 0 || durationMs < lowestPositiveMs_)) {
            lowestPositiveMs_ = durationMs;
        }
        endMs_ = std::max(endMs_, std::min(call.startMs + durationMs, kLatestMs));
        Widen(call.startMs);
        columns_[static_cast<std::size_t>(std::floor(call.startMs / columnMs_))].Take(call);
        if (durationMs > passes.p99Ms) {
            AddSlow(call);
        }
    });
}

void TimelineLane::Column::Take(const TimelineCall &call) {
    if (!used || call.durationMs < fastest.durationMs) {
        fastest = call;
    }
    if (!used || call.durationMs > slowest.durationMs) {
        slowest = call;
    }
    used = true;
}

void TimelineLane::Widen(double startMs) {
    // The width at which `startMs` falls into a column comes first; then
    // each 2^k neighbours become one column, in one pass however far the
    // call lies beyond the others.
    unsigned doublings = 0;
    double width = columnMs_;
    while (startMs >= width * static_cast<double>(kColumns)) {
        width *= 2;
        ++doublings;
    }
    if (doublings == 0) {
        return;
    }
    for (std::size_t i = 1; i < kColumns; ++i) {
        // The column that i joins comes before it, and has already handed
        // its own calls on.
        const std::size_t into = doublings >= 32 ? 0 : i >> doublings;
        if (const Column &column = columns_[i]; column.used) {
            columns_[into].Take(column.fastest);
            columns_[into].Take(column.slowest);
        }
        columns_[i] = Column{};
    }
    columnMs_ = width;
}

void TimelineLane::AddSlow(const TimelineCall &call) {
    ++slowCallCount_;
    if (slowest_.size() < kMostSlowCalls) {
        slowest_.push_back(call);
        std::push_heap(slowest_.begin(), slowest_.end(), Slower);
    } else if (call.durationMs > slowest_.front().durationMs) {
        std::pop_heap(slowest_.begin(), slowest_.end(), Slower);
        slowest_.back() = call;
        std::push_heap(slowest_.begin(), slowest_.end(), Slower);
    }
}

std::vector<TimelineCall> TimelineLane::ColumnCalls() const {
    std::vector<TimelineCall> calls;
    for (const Column &column : columns_) {
        if (!column.used) {
            continue;
        }
        const bool fastestFirst = column.fastest.startMs <= column.slowest.startMs;
        calls.push_back(fastestFirst ? column.fastest : column.slowest);
        if (column.fastest != column.slowest) {
            calls.push_back(fastestFirst ? column.slowest : column.fastest);
        }
    }
    return calls;
}

std::vector<TimelineCall> TimelineLane::SlowCalls() const {
    std::vector<TimelineCall> calls = slowest_;
    std::sort(calls.begin(), calls.end(), Earlier);
    return calls;
}

void TimelineRecorder::Add(const PlacedPasses &passes) {
    if (passes.passMs.empty()) {
        return;
    }
    auto lane = std::find_if(lanes_.begin(), lanes_.end(),
                             [&](const TimelineLane &each) { return each.Id() == passes.id; });
    if (lane == lanes_.end()) {
        lane = lanes_.insert(lanes_.end(), TimelineLane(passes.id));
    }
    lane->Add(passes);
    if (runStartsMs_.size() < passes.run) {
        runStartsMs_.resize(passes.run, passes.loopStartMs);
    }
    double &runStart = runStartsMs_[passes.run - 1];
    runStart = std::min(runStart, passes.loopStartMs);
    endMs_ = std::max(endMs_, lane->EndMs());
}

} // namespace timeline
