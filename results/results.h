#pragma once

#include "speedtest/pass_times.h"
#include "speedtest/run.h"
#include "speedtest/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The results of a runner's runs, gathered once as each run finishes and
// read by everything that reports them: the summary, the comparisons, the
// exports and the pictures. None of those groups results itself.
namespace results {

// What one test measured in one run, as its lines said it.
struct TestRun {
    std::size_t run = 0; // the run's index among all runs, from 0
    std::uint16_t loopCount = 0;
    long double averageMs = 0; // the figure of the result line, unrounded
    std::uint32_t errors = 0;  // the "errors: " value
    std::optional<double> cpuMsPerPass{};
    std::optional<speedtest::PassSpread> perCall{}; // the run's exact per-call spread
};

// One test on one device library over the runs.
struct TestResults {
    speedtest::TSpeedTestId id{};
    std::string side;          // "A" or "B" with two libraries, else empty
    std::vector<TestRun> runs; // in run order
    // Every timed pass of those runs; empty without per-call timing.
    speedtest::PassTimes pooledPasses{};

    // The test's id, and with a side the side after a slash
    // ("cbDACDirect1/A"): each side's results are a family of their own.
    std::string Name() const;
    std::uint32_t Errors() const; // the OR of its runs' errors
    std::vector<long double> AveragesMs() const;
};

// Where one test's figures of a run are: Results::Tests()[test].runs[run].
struct TestOfRun {
    std::size_t test = 0;
    std::size_t run = 0;
};

// How one run went.
struct RunRecord {
    speedtest::RunEnd end = speedtest::RunEnd::completed;
    std::optional<speedtest::RunStop> stop{};
    std::string side;
    std::vector<TestOfRun> tests; // in the order the run took them
};

class Results {
public:
    // Takes a run as it finished, on the library of `side`: its figures are
    // kept, its passes pooled and let go, so memory grows with the runs by
    // a few numbers a test.
    void Add(speedtest::RunResult run, std::string side = {});

    // In catalogue order, each test's side A before its side B.
    const std::vector<TestResults> &Tests() const { return tests_; }
    const std::vector<RunRecord> &Runs() const { return runs_; }
    const TestRun &RunOf(const TestOfRun &where) const {
        return tests_[where.test].runs[where.run];
    }

    bool AllCompleted() const;
    bool AnyTestFinished() const;

private:
    // The test's place in tests_, made where it is new.
    std::size_t PlaceOf(speedtest::TSpeedTestId id, const std::string &side);

    std::vector<TestResults> tests_;
    std::vector<RunRecord> runs_;
};

} // namespace results
