#pragma once

#include "speedtest/run.h"
#include "speedtest/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The timed passes of all of a runner's runs on one time line, for what
// looks at when each call happened: the calls file, the timeline picture,
// the stall finder. Time 0 is the start reading of the first test that ran
// in the first run; all runs read the same counter.
namespace timeline {

// One test of one run, its passes placed on the time line.
struct PlacedPasses {
    unsigned run = 1;        // counting from 1
    std::string_view side{}; // the run's library ("A", "B") with two of them; empty with one
    speedtest::TSpeedTestId id{};
    double loopStartMs = 0;         // the loop's start reading, since time 0
    double medianMs = 0;            // of its passes
    double p99Ms = 0;               // of its passes, nearest rank
    std::span<const double> passMs; // each timed pass, in order

    // Calls visit(pass, startMs, durationMs) for each pass in order, `pass`
    // counting from 1. A pass starts where the one before it ended: the
    // loop reads the counter once between them.
    template <typename Visit> void ForEachPass(Visit &&visit) const {
        long double startMs = loopStartMs; // a sum of up to 65535 times
        for (std::size_t pass = 0; pass < passMs.size(); ++pass) {
            visit(pass + 1, static_cast<double>(startMs), passMs[pass]);
            startMs += passMs[pass];
        }
    }
};

// Places each test's passes as the runs hand them on.
class PassTimeline {
public:
    // The first test placed sets time 0. `result` is of a per-call run (it
    // has its passes and its per-call figures); the placed passes refer to
    // its passMs, and to `side`'s text.
    PlacedPasses Place(unsigned run, const speedtest::TestResult &result,
                       std::string_view side = {}) {
        if (!origin_) {
            origin_ = result.startReading;
        }
        const long double sinceOrigin = static_cast<long double>(result.startReading - *origin_);
        return {.run = run,
                .side = side,
                .id = result.id,
                .loopStartMs = static_cast<double>(sinceOrigin * 1000.0L /
                                                   static_cast<long double>(result.frequency)),
                .medianMs = result.perCall ? result.perCall->medianMs : 0.0,
                .p99Ms = result.perCall ? result.perCall->p99Ms : 0.0,
                .passMs = result.passMs};
    }

private:
    std::optional<std::int64_t> origin_;
};

} // namespace timeline
