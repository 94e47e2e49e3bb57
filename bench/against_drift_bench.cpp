// Why --against takes its runs in turns. Two identical copies of the
// simulated library, loaded together, with a drift planted in the simulator
// (each call slower by KORVAN_SIM_DRIFT per minute since the load, as a
// machine that warms up or fills up would make it), run the DACDirect test
// 8 times: A A A A B B B B (the sequential comparison, as two runs one after
// the other give it) and A B B A A B B A (as --against runs them). Both
// copies are the same library, so any difference is the drift's.
//
// Usage: bench-against-drift [ROUNDS]
//   ROUNDS: default 3; each round runs both orders, which one first
//   alternating. The simulator's KORVAN_SIM_LATENCY and KORVAN_SIM_DRIFT
//   are 1000us and 100%/min unless set in the environment.
#include "bench/bench_support.h"
#include "cli/run_order.h"
#include "cli/summary.h"
#include "device/library.h"
#include "speedtest/run.h"
#include "statistics/statistics.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultRounds = 3;
constexpr std::size_t kRuns = 8;
constexpr std::uint16_t kLoops = 500;

enum class Order { sequential, alternated };

cli::LibrarySide SideOf(Order order, std::size_t run) {
    if (order == Order::alternated) {
        return cli::SideOfRun(run);
    }
    return run <= kRuns / 2 ? cli::LibrarySide::a : cli::LibrarySide::b;
}

// A copy of the simulated library in a folder of its own.
device::DeviceLibrary LoadCopy(const fs::path &folder) {
    fs::create_directories(folder);
    const fs::path copy = folder / OSTREL_SIMULATED_LIBRARY_NAME;
    fs::copy_file(OSTREL_SIMULATED_LIBRARY, copy, fs::copy_options::overwrite_existing);
    auto opened = device::OpenDeviceLibrary(copy.string());
    if (!opened) {
        throw std::runtime_error(opened.Error().text);
    }
    return *std::move(opened);
}

struct Outcome {
    double changePercent = 0;
    double pValue = 1;
};

// The runs in `order`, switching libraries as the runner does, compared as
// the runner compares them.
Outcome RunInOrder(Order order, const std::vector<device::DeviceLibrary> &libraries) {
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbDACDirect1, kLoops);
    results::Results results;
    for (std::size_t run = 1; run <= kRuns; ++run) {
        const cli::LibrarySide side = SideOf(order, run);
        if (run == 1 || side != SideOf(order, run - 1)) {
            if (run > 1) {
                speedtest::CloseEveryDevice();
            }
            device::UseDeviceLibrary(libraries[cli::IndexOf(side)]);
        }
        bench::CapturedLines lines;
        results.Add(speedtest::PerformRun(settings, lines, [] {}),
                    std::string(cli::SideName(side)));
    }
    const comparison::Comparison comparison = cli::SidesCompared(results);
    const comparison::TestComparison &test = comparison.tests.at(0);
    return {test.changePercent, test.pValue.value_or(1)};
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
        return 2;
    }
    // Before the libraries are loaded: the drift counts from the load.
    setenv("KORVAN_SIM_LATENCY", "1000us", 0);
    setenv("KORVAN_SIM_DRIFT", "100%/min", 0);
    const fs::path scratch =
        fs::temp_directory_path() / ("bench-against-drift-" + std::to_string(getpid()));
    try {
        const std::vector<device::DeviceLibrary> libraries = {LoadCopy(scratch / "a"),
                                                              LoadCopy(scratch / "b")};
        std::printf("Two identical copies, KORVAN_SIM_LATENCY=%s, KORVAN_SIM_DRIFT=%s; "
                    "cbDACDirect1, %u loops, %zu runs; B against A:\n\n"
                    "| Round | Order | Change | p-value |\n|---|---|---|---|\n",
                    std::getenv("KORVAN_SIM_LATENCY"), std::getenv("KORVAN_SIM_DRIFT"),
                    unsigned{kLoops}, kRuns);
        std::vector<double> changes[2];
        std::vector<double> pValues[2];
        for (int round = 1; round <= rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const auto order = static_cast<Order>((k + round) % 2);
                const Outcome outcome = RunInOrder(order, libraries);
                const char *name = order == Order::sequential ? "A A A A B B B B (sequential)"
                                                              : "A B B A A B B A (alternated)";
                std::printf("| %d | %s | %+.2f%% | %.4f |\n", round, name, outcome.changePercent,
                            outcome.pValue);
                changes[static_cast<int>(order)].push_back(outcome.changePercent);
                pValues[static_cast<int>(order)].push_back(outcome.pValue);
            }
        }
        std::printf("\nMedian over the rounds: sequential %+.2f%% (p %.4f), alternated %+.2f%% "
                    "(p %.4f)\n",
                    statistics::Median(changes[0]), statistics::Median(pValues[0]),
                    statistics::Median(changes[1]), statistics::Median(pValues[1]));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        fs::remove_all(scratch);
        return 1;
    }
    fs::remove_all(scratch);
    return 0;
}
