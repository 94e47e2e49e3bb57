#pragma once

#include "speedtest/types.h"
#include "timeline/pass_timeline.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Finds slow calls that come back at a steady interval, as a periodic stall
// of the bus, the driver or the system makes them. The rule, as the README
// gives it:
// - A slow call is a pass that took more than 5 times the median pass of
//   its test in its run. Slow calls back to back (one pass after the other)
//   are one slow spell: a stall is a spell with calls that are not slow
//   between it and the next. Only each spell's start time is kept, at most
//   kKeptPerTest per test (the first ones).
// - Intervals are taken between the starts of consecutive spells of the
//   same test in the same run only: other tests, and other runs, lie in
//   between. One spell in a loop (a warm-up, a slow stretch) gives none.
// - The period P is the median interval, refined by a least-squares fit of
//   the intervals that lie within 10% of P of a whole multiple of it (1P,
//   2P, ...: a stall missed doubles an interval).
// - A test has a pattern when at least two thirds of its intervals, and at
//   least 7 of them, lie within 10% of P of a whole multiple of P: on the
//   period. A stray slow spell splits an interval into two that are not,
//   so a stall is still found with one stray for every 5 of its own
//   intervals.
// - The slow calls it caught are the spells that begin or end an interval
//   on the period, each counted once.
// - With two libraries run against each other, each side's runs are a
//   finder of their own: one side's stall is neither mixed with the
//   other's nor hidden by it.
namespace timeline {

// A test whose slow calls recur at a steady interval.
struct StallPattern {
    speedtest::TSpeedTestId id{};
    std::string side{}; // of the runs it was found in, as PlacedPasses has it
    double periodMs = 0;
    std::size_t slowCalls = 0; // the spells the period caught
};

class StallFinder {
public:
    // A pass slower than this many times its test's median in its run.
    static constexpr double kSlowFactor = 5.0;
    // How many slow spells' start times are kept per test (and side), 8
    // bytes each: about 80 KB a test at most. Later ones are neither kept
    // nor counted.
    static constexpr std::size_t kKeptPerTest = 10'000;
    // As many as 8 stalls in a row give.
    static constexpr std::size_t kLeastIntervalsOnPeriod = 7;
    // The share of the intervals on the period, in thirds. A stray spell
    // turns one interval on the period into two off it: two thirds take one
    // stray for every 5 of the stall's own intervals.
    static constexpr std::size_t kLeastThirdsOnPeriod = 2;
    static constexpr double kTolerance = 0.1; // of the period, around each multiple

    // Takes the slow spells of one test's loop in one run, on its side.
    void Add(const PlacedPasses &placed);

    // The tests whose slow calls have a pattern, in catalogue order, each
    // test's sides in the order their first runs came.
    std::vector<StallPattern> Patterns() const;

private:
    struct SlowCalls {
        std::vector<double> startsMs; // of each slow spell
        // Where each loop's spells begin in startsMs.
        std::vector<std::size_t> loopBegins;
    };

    struct Side {
        std::string name;
        std::array<SlowCalls, speedtest::kSpeedTestCount> tests{};
    };

    SlowCalls &CallsOf(std::string_view side, speedtest::TSpeedTestId id);

    std::vector<Side> sides_; // one without --against, A and B with it
};

// "cbDACDirect1: 41 slow calls, about every 16.0 ms" ("cbDACDirect1 (B):
// ..." for a side): the period with 3 significant digits and the given
// decimal separator.
std::string StallLine(const StallPattern &pattern, std::string_view decimalSeparator);

// The lines of the patterns after the runs' lines: an empty line, then
// one line per pattern; nothing without a pattern.
std::string StallText(const std::vector<StallPattern> &patterns, std::string_view decimalSeparator);

// A positive, finite value with 3 significant digits in fixed notation
// ("16.0", "0.00123", "12300").
std::string ThreeSignificantDigits(double value, std::string_view decimalSeparator);

} // namespace timeline
