#pragma once

#include "speedtest/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The orders of an interleaved runner: each run takes its tests in a fresh
// shuffled order, so that a slow spell of the machine falls on different
// tests in different runs instead of on the same place in every run.
namespace cli {

// A number below `bound` (not 0), each as likely as the others: draws that
// fall in the incomplete last span of `bound` values are drawn again. The
// standard's distributions differ between libraries; this is the same on
// every platform and compiler, as the engine is.
std::uint64_t NumberBelow(std::mt19937_64 &engine, std::uint64_t bound);

// The enabled tests of every run, each run's in a fresh order, all from one
// seed: the same seed gives the same orders everywhere.
class ShuffledOrders {
public:
    explicit ShuffledOrders(std::uint64_t seed) : engine_(seed) {}

    // The next run's order: the enabled tests of `settings`, catalogue
    // order shuffled (Fisher-Yates, from the last place to the first).
    std::vector<speedtest::TSpeedTestId> Next(const speedtest::TRunSettings &settings);

private:
    std::mt19937_64 engine_;
};

// A seed as the command line gives it: plain decimal digits, 0 to 2^64-1.
std::optional<std::uint64_t> SeedFromText(std::string_view text);

// A seed from the system's source of random numbers, for a run that names
// none.
std::uint64_t RandomSeed();

// What standard error says of the seed before the runs (without the
// program's name): how to have the same orders again.
std::string SeedLine(std::uint64_t seed);

// Two device libraries run against each other take the runs in turns,
// A B B A A B B A ...: a drift of the machine over the runs then falls on
// both sides alike, where A-then-B would give it to B.
// A side is also where its library stands among the two, A first.
enum class LibrarySide : std::size_t { a = 0, b = 1 };

// The side of run `run` (counted from 1).
LibrarySide SideOfRun(std::size_t run);

// Where the side's library stands among the two: 0 for A, 1 for B.
constexpr std::size_t IndexOf(LibrarySide side) {
    return static_cast<std::size_t>(side);
}

// "A" or "B".
std::string_view SideName(LibrarySide side);

// The fewest runs --against takes: two on each side.
inline constexpr unsigned kAgainstRuns = 4;

// One run as the runner plans it.
struct PlannedRun {
    std::size_t number = 1;                     // counting from 1
    std::optional<LibrarySide> side;            // with two libraries
    std::vector<speedtest::TSpeedTestId> order; // empty: catalogue order
    // What the progress shows before a test's count: "run 2/8 B, ";
    // empty for a single run.
    std::string label;

    // "A", "B", or empty with one library.
    std::string SideText() const { return side ? std::string(SideName(*side)) : std::string(); }
};

// What the runs will be: `repeat` of them, in turns of two libraries
// `against` one another, each in a fresh order from `seed` when one is
// given (interleaved).
std::vector<PlannedRun> PlanRuns(std::size_t repeat, bool against,
                                 std::optional<std::uint64_t> seed,
                                 const speedtest::TRunSettings &settings);

} // namespace cli
