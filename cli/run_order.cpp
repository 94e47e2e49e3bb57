/*
 * Plans the runs before any starts: number, side, test order and progress label. PlanRuns takes
 * the side from the run's number alone and the order from one random engine that carries on from
 * run to run, so each order depends on the draws made for the runs before it.
 */
#include "cli/run_order.h"

#include "speedtest/catalogue.h"

#include <charconv>
#include <limits>
#include <utility>

namespace cli {

std::uint64_t NumberBelow(std::mt19937_64 &engine, std::uint64_t bound) {
    // 2^64 mod bound: the draws below it make the last span incomplete.
    const std::uint64_t incomplete =
        (std::numeric_limits<std::uint64_t>::max() % bound + 1) % bound;
    std::uint64_t draw = engine();
    while (draw < incomplete) {
        draw = engine();
    }
    return draw % bound;
}

std::vector<speedtest::TSpeedTestId> ShuffledOrders::Next(const speedtest::TRunSettings &settings) {
    std::vector<speedtest::TSpeedTestId> order;
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        if (settings.IsEnabled(test.Id)) {
            order.push_back(test.Id);
        }
    }
    for (std::size_t last = order.size(); last > 1; --last) {
        std::swap(order[last - 1], order[static_cast<std::size_t>(NumberBelow(engine_, last))]);
    }
    return order;
}

std::optional<std::uint64_t> SeedFromText(std::string_view text) {
    std::uint64_t seed = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seed);
    const bool digitsOnly = !text.empty() && text.front() >= '0' && text.front() <= '9';
    // All of the text must be used: "12x" stops at the x, and 18446744073709551616 (2^64) is out
    // of range, so both are refused.
    if (!digitsOnly || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return seed;
}

std::uint64_t RandomSeed() {
    std::random_device source; // 32 bits a draw
    const std::uint64_t high = source();
    return high << 32U | source();
}

std::string SeedLine(std::uint64_t seed) {
    const std::string number = std::to_string(seed);
    return "interleaved, seed " + number + " (--seed " + number + " gives the same orders)";
}

// Integer division pairs the runs: run 1 gives 0, runs 2 and 3 give 1, runs 4 and 5 give 2, and
// even quotients are A's.
LibrarySide SideOfRun(std::size_t run) {
    // Runs 1, 4, 5, 8, 9, ... are A's: the pairs (2,3), (6,7), ... are B's.
    return (run / 2) % 2 == 0 ? LibrarySide::a : LibrarySide::b;
}

std::string_view SideName(LibrarySide side) {
    return side == LibrarySide::a ? "A" : "B";
}

std::vector<PlannedRun> PlanRuns(std::size_t repeat, bool against,
                                 std::optional<std::uint64_t> seed,
                                 const speedtest::TRunSettings &settings) {
    // Without a seed the 0 has no effect, since Next is then not called and the orders stay empty.
    ShuffledOrders orders(seed.value_or(0));
    std::vector<PlannedRun> runs;
    runs.reserve(repeat);
    for (std::size_t number = 1; number <= repeat; ++number) {
        PlannedRun run;
        run.number = number;
        if (against) {
            run.side = SideOfRun(number);
        }
        if (seed) {
            run.order = orders.Next(settings);
        }
        if (repeat > 1) {
            const std::string side = run.SideText();
            run.label = "run " + std::to_string(number) + "/" + std::to_string(repeat) +
                        (side.empty() ? "" : " " + side) + ", ";
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

} // namespace cli
