/*
 * Collects the start times of slow spells per side and test, then looks for a steady period in
 * them. Add() filters one loop's passes into the flat startsMs, with loopBegins marking where each
 * loop's share starts. Patterns() hands both to PeriodOf(), which takes the intervals inside each
 * loop, refines their median into a period and accepts or rejects it. MultipleOf() alone decides
 * whether an interval is on the period, so fitting, accepting and counting use one rule. The
 * search changes no state and starts afresh on each Patterns() call.
 */
#include "timeline/stall_finder.h"

#include "speedtest/catalogue.h"
#include "statistics/statistics.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>

namespace timeline {

namespace {

// Calls visit(startsMs) with the slow spells of each loop in turn.
template <typename Visit>
void ForEachLoop(std::span<const double> startsMs, std::span<const std::size_t> loopBegins,
                 Visit &&visit) {
    for (std::size_t loop = 0; loop < loopBegins.size(); ++loop) {
        // A loop ends where the next one begins; the last one has no successor and runs to the end
        // of startsMs.
        const std::size_t end =
            loop + 1 < loopBegins.size() ? loopBegins[loop + 1] : startsMs.size();
        visit(startsMs.subspan(loopBegins[loop], end - loopBegins[loop]));
    }
}

// The whole multiple of the period that the interval lies within the
// tolerance of, or 0 for none.
double MultipleOf(double intervalMs, double periodMs) {
    const double multiple = std::round(intervalMs / periodMs);
    // The tolerance is a share of one period, however large the multiple. At 16 ms it is 1.6 ms:
    // 33 ms gives 2 (1 ms off), 40 ms rounds to 3 but is 8 ms off and gives 0.
    const bool near =
        std::fabs(intervalMs - multiple * periodMs) <= StallFinder::kTolerance * periodMs;
    // An interval of 1 ms is near 0 times 16 ms, so nearness alone would not do: the multiple must
    // be at least 1.
    return multiple >= 1 && near ? multiple : 0;
}

// The period that fits the intervals on it best: interval = multiple * P
// by least squares, over the intervals on the given period.
double Refined(const std::vector<double> &intervalsMs, double periodMs) {
    double sumOfProducts = 0;
    double sumOfSquares = 0;
    for (const double intervalMs : intervalsMs) {
        // An interval off the period has multiple 0 and adds nothing to either sum. With 16 ms
        // given, 16, 32.4 and 16.1 refine to (16 + 64.8 + 16.1) / (1 + 4 + 1) = 16.15.
        const double multiple = MultipleOf(intervalMs, periodMs);
        sumOfProducts += multiple * intervalMs;
        sumOfSquares += multiple * multiple;
    }
    return sumOfSquares > 0 ? sumOfProducts / sumOfSquares : periodMs;
}

// The slow spells that begin or end an interval on the period.
std::size_t CaughtBy(double periodMs, std::span<const double> startsMs,
                     std::span<const std::size_t> loopBegins) {
    // Spells at 0, 16, 22, 32 and 48 with a period of 16 count 4: the one at 22 has an interval of
    // 6 before it and 10 after, both off the period.
    std::size_t caught = 0;
    ForEachLoop(startsMs, loopBegins, [&](std::span<const double> loop) {
        bool afterOne = false; // the interval before this call is on the period
        for (std::size_t call = 0; call < loop.size(); ++call) {
            const bool beforeOne =
                call + 1 < loop.size() && MultipleOf(loop[call + 1] - loop[call], periodMs) > 0;
            caught += afterOne || beforeOne ? 1 : 0;
            afterOne = beforeOne;
        }
    });
    return caught;
}

struct Period {
    double ms = 0;
    std::size_t slowCalls = 0;
};

std::optional<Period> PeriodOf(std::span<const double> startsMs,
                               std::span<const std::size_t> loopBegins) {
    // n spells give at most n - 1 intervals, so 7 spells or fewer can never reach the 7 needed.
    if (startsMs.size() <= StallFinder::kLeastIntervalsOnPeriod) {
        return std::nullopt;
    }
    std::vector<double> intervalsMs;
    ForEachLoop(startsMs, loopBegins, [&](std::span<const double> loop) {
        for (std::size_t call = 1; call < loop.size(); ++call) {
            intervalsMs.push_back(loop[call] - loop[call - 1]);
        }
    });
    // Many spells can still give no interval, when each loop has just one; there is no median to
    // take then.
    if (intervalsMs.empty()) {
        return std::nullopt;
    }
    // Start times rise within a loop, each spell lasting a while, so every
    // interval, and the median, is above 0.
    const double periodMs = Refined(intervalsMs, statistics::Median(intervalsMs));
    // Counted anew against the refined period, since an interval near the edge of the tolerance
    // may fall in or out once the median has moved.
    const auto onPeriod = static_cast<std::size_t>(
        std::count_if(intervalsMs.begin(), intervalsMs.end(),
                      [&](double intervalMs) { return MultipleOf(intervalMs, periodMs) > 0; }));
    // Thirds are compared in whole numbers, so the limit is exact: 40 of 60 passes (120 against
    // 120), 39 of 61 does not (117 against 122).
    if (onPeriod < StallFinder::kLeastIntervalsOnPeriod ||
        onPeriod * 3 < intervalsMs.size() * StallFinder::kLeastThirdsOnPeriod) {
        return std::nullopt;
    }
    return Period{.ms = periodMs, .slowCalls = CaughtBy(periodMs, startsMs, loopBegins)};
}

} // namespace

// A new side goes at the end, which keeps the order of first arrival that Patterns() reports. The
// reference points into sides_, so adding another side may invalidate it.
StallFinder::SlowCalls &StallFinder::CallsOf(std::string_view side, speedtest::TSpeedTestId id) {
    auto found = std::find_if(sides_.begin(), sides_.end(),
                              [&](const Side &known) { return known.name == side; });
    if (found == sides_.end()) {
        found = sides_.insert(sides_.end(), Side{.name = std::string(side)});
    }
    return found->tests[speedtest::IndexOf(id)];
}

void StallFinder::Add(const PlacedPasses &placed) {
    SlowCalls &calls = CallsOf(placed.side, placed.id);
    if (calls.startsMs.size() >= kKeptPerTest) {
        return;
    }
    const double slowerThanMs = kSlowFactor * placed.medianMs;
    bool loopBegun = false;
    std::size_t lastSlowPass = 0; // none: passes count from 1
    placed.ForEachPass([&](std::size_t pass, double startMs, double durationMs) {
        if (durationMs <= slowerThanMs) {
            return;
        }
        // Without the check for 0, a slow first pass would look like the continuation of a spell.
        const bool spellGoesOn = lastSlowPass != 0 && pass == lastSlowPass + 1;
        // Set before the return below, so a spell of passes 5, 6 and 7 is followed link by link;
        // otherwise 7 would count as a new spell.
        lastSlowPass = pass;
        if (spellGoesOn || calls.startsMs.size() >= kKeptPerTest) {
            return;
        }
        // Recorded only at the loop's first kept spell, so a loop without one leaves no entry and
        // no recorded loop is empty.
        if (!loopBegun) {
            calls.loopBegins.push_back(calls.startsMs.size());
            loopBegun = true;
        }
        calls.startsMs.push_back(startMs);
    });
}

std::vector<StallPattern> StallFinder::Patterns() const {
    std::vector<StallPattern> patterns;
    for (const speedtest::TSpeedTestDef &entry : speedtest::SpeedTestCatalogue()) {
        for (const Side &side : sides_) {
            const SlowCalls &calls = side.tests[speedtest::IndexOf(entry.Id)];
            if (const auto period = PeriodOf(calls.startsMs, calls.loopBegins)) {
                patterns.push_back({.id = entry.Id,
                                    .side = side.name,
                                    .periodMs = period->ms,
                                    .slowCalls = period->slowCalls});
            }
        }
    }
    return patterns;
}

std::string StallLine(const StallPattern &pattern, std::string_view decimalSeparator) {
    const std::string side = pattern.side.empty() ? "" : " (" + pattern.side + ")";
    return std::string(speedtest::SpeedTestName(pattern.id)) + side + ": " +
           std::to_string(pattern.slowCalls) + " slow calls, about every " +
           ThreeSignificantDigits(pattern.periodMs, decimalSeparator) + " ms";
}

std::string StallText(const std::vector<StallPattern> &patterns,
                      std::string_view decimalSeparator) {
    if (patterns.empty()) {
        return {};
    }
    std::string text = "\n";
    for (const StallPattern &pattern : patterns) {
        text += StallLine(pattern, decimalSeparator) + "\n";
    }
    return text;
}

std::string ThreeSignificantDigits(double value, std::string_view decimalSeparator) {
    assert(std::isfinite(value) && value > 0);
    // "d.dde+x": rounded once, so that 9.996 becomes 10.0, not 10.00.
    std::array<char, 32> scientific{};
    const auto written = std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                                       value, std::chars_format::scientific, 2);
    const std::string_view text(scientific.data(), written.ptr);
    // With precision 2 the digits stand at fixed places around the point: 1234.5 is written
    // "1.23e+03" and gives "123".
    const std::string digits{text[0], text[2], text[3]};
    int exponent = 0;
    const std::string_view exponentText = text.substr(text.find('e') + 1);
    // from_chars takes a minus sign but no plus sign, so a plus is stepped over.
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);
    // Zeros fill the places after the three digits: exponent 3 turns "123" into "1230".
    if (exponent >= 2) {
        return digits + std::string(static_cast<std::size_t>(exponent - 2), '0');
    }
    if (exponent >= 0) {
        const std::size_t whole = exponent == 0 ? 1 : 2; // digits before the separator
        return digits.substr(0, whole) + std::string(decimalSeparator) + digits.substr(whole);
    }
    // Exponent -3 puts two zeros between the separator and the digits: "0.00123".
    return "0" + std::string(decimalSeparator) +
           std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

} // namespace timeline
