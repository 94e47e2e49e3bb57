#pragma once

#include "cli/options.h"
#include "speedtest/run.h"
#include "timeline/calls_file.h"
#include "timeline/pass_timeline.h"
#include "timeline/stall_finder.h"
#include "timeline/timeline.h"

#include <optional>
#include <string_view>

// What looks at each test's calls as the test finishes, with per-call
// times: each test's passes placed on the one time line, its rows added to
// the calls file, its slow calls kept for the lines on slow calls at a
// steady interval, and for --plot-timeline its calls, thinned. Nothing
// keeps all passes at once.
namespace cli {

class TestListeners {
public:
    // Opens the calls file when asked for: the runs add its rows.
    explicit TestListeners(const Options &options);

    // The test of run `run` (from 1), on the library of `side` (empty
    // with one library), as it finished.
    void Add(unsigned run, std::string_view side, const speedtest::TestResult &test);

    const timeline::StallFinder &Stalls() const { return stalls_; }
    const timeline::TimelineRecorder &Timeline() const { return timeline_; }
    // None when not asked for.
    std::optional<timeline::CallsFile> &Calls() { return calls_; }

private:
    bool drawTimeline_;
    timeline::PassTimeline passTimeline_;
    timeline::StallFinder stalls_;
    timeline::TimelineRecorder timeline_;
    std::optional<timeline::CallsFile> calls_;
};

} // namespace cli
