// How the stall finder does on made-up loops:
// - slow calls at random (Poisson) intervals, as other work on the machine
//   makes them, among calls of 1 ms, each slow call taking 6 ms: 50 ms on
//   average after the 7 ms that a slow call and the next call take. How
//   many sets are named, per number of slow calls, in one run and split
//   over 2 and 3 runs.
// - a stall of 2 ms every 16 ms among calls of 0.1 ms, each stall up to 4%
//   early or late, with no stray slow calls or one at a random time for
//   every 10, 6 or 4 stalls: how many are named and how far the periods
//   named are from 16 ms.
//
// Usage: bench-stall-finder [DRAWS]   (draws per size and layout, default 20000)
#include "timeline/stall_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using speedtest::TSpeedTestId;

// How long the calls take, and the slow call from the slow start on.
struct Calls {
    double callMs;
    double slowMs;
};
constexpr Calls kBusyMachine{.callMs = 1.0, .slowMs = 6.0};
constexpr Calls kStalledBus{.callMs = 0.1, .slowMs = 2.0};
constexpr double kPeriodMs = 16.0;
constexpr int kSizes[] = {8, 9, 10, 12, 15, 20, 25, 30, 40, 50};

double Uniform(std::mt19937 &bits) {
    return (static_cast<double>(bits()) + 0.5) / 4294967296.0;
}

// One run's loop: the call running at each slow start held until slowMs
// after it. Slow starts that fall inside the slow call before them are
// dropped.
std::vector<double> LoopPasses(Calls calls, double startMs,
                               const std::vector<double> &slowStartsMs) {
    std::vector<double> passMs;
    double nowMs = startMs;
    for (const double slowStartMs : slowStartsMs) {
        if (slowStartMs < nowMs) {
            continue;
        }
        while (nowMs + calls.callMs <= slowStartMs) {
            passMs.push_back(calls.callMs);
            nowMs += calls.callMs;
        }
        const double slowMs = slowStartMs + calls.slowMs - nowMs;
        passMs.push_back(slowMs);
        nowMs += slowMs;
    }
    passMs.insert(passMs.end(), 10, calls.callMs);
    return passMs;
}

// The slow starts split into `runs` runs of one loop each, in order.
std::vector<timeline::StallPattern> PatternsOf(Calls calls, const std::vector<double> &slowStartsMs,
                                               int runs) {
    timeline::StallFinder finder;
    const std::size_t perRun = slowStartsMs.size() / static_cast<std::size_t>(runs);
    for (int run = 0; run < runs; ++run) {
        const auto begin = slowStartsMs.begin() + static_cast<std::ptrdiff_t>(perRun) * run;
        const auto end =
            run + 1 == runs ? slowStartsMs.end() : begin + static_cast<std::ptrdiff_t>(perRun);
        const std::vector<double> starts(begin, end);
        const std::vector<double> passMs = LoopPasses(calls, starts.front() - 1.0, starts);
        finder.Add({.run = static_cast<unsigned>(run + 1),
                    .id = TSpeedTestId::cbDACDirect1,
                    .loopStartMs = starts.front() - 1.0,
                    .medianMs = calls.callMs, // most calls are
                    .passMs = passMs});
    }
    return finder.Patterns();
}

std::vector<double> PoissonStarts(std::mt19937 &bits, int count) {
    std::vector<double> startsMs;
    double atMs = 0;
    for (int call = 0; call < count; ++call) {
        atMs += kBusyMachine.slowMs + kBusyMachine.callMs - 50.0 * std::log(Uniform(bits));
        startsMs.push_back(atMs);
    }
    return startsMs;
}

// `stalls` stalls on the period, each moved by up to 4% of it, and
// `strays` slow calls at random times among them.
std::vector<double> StallStarts(std::mt19937 &bits, int stalls, int strays) {
    std::vector<double> startsMs;
    startsMs.reserve(static_cast<std::size_t>(stalls) + static_cast<std::size_t>(strays));
    for (int stall = 0; stall < stalls; ++stall) {
        startsMs.push_back(10.0 + stall * kPeriodMs + (Uniform(bits) - 0.5) * 0.08 * kPeriodMs);
    }
    for (int stray = 0; stray < strays; ++stray) {
        startsMs.push_back(10.0 + Uniform(bits) * (stalls - 1) * kPeriodMs);
    }
    std::sort(startsMs.begin(), startsMs.end());
    return startsMs;
}

void RandomSlowCalls(int draws) {
    std::printf("Slow calls at random intervals: sets named of %d per size and layout\n\n", draws);
    std::printf("| Slow calls | 1 run | 2 runs | 3 runs |\n|---|---|---|---|\n");
    long total = 0;
    long named = 0;
    for (const int size : kSizes) {
        std::printf("| %d |", size);
        for (const int runs : {1, 2, 3}) {
            std::mt19937 bits(static_cast<std::uint32_t>(size * 10 + runs));
            int namedHere = 0;
            for (int draw = 0; draw < draws; ++draw) {
                namedHere +=
                    PatternsOf(kBusyMachine, PoissonStarts(bits, size), runs).empty() ? 0 : 1;
            }
            std::printf(" %d |", namedHere);
            named += namedHere;
            total += draws;
        }
        std::printf("\n");
    }
    std::printf("\n%ld of %ld named\n\n", named, total);
}

void PlantedStalls(int draws) {
    std::printf("A stall every 16 ms, up to 4%% early or late, in one run: named of %d "
                "(the largest error of the periods named)\n\n",
                draws);
    std::printf("| Stalls | no stray | 1 stray per 10 stalls | per 6 | per 4 |\n"
                "|---|---|---|---|---|\n");
    for (const int size : kSizes) {
        std::printf("| %d |", size);
        for (const int strayEvery : {0, 10, 6, 4}) {
            std::mt19937 bits(static_cast<std::uint32_t>(size * 100 + strayEvery));
            int named = 0;
            double largestError = 0;
            for (int draw = 0; draw < draws; ++draw) {
                const int strays = strayEvery == 0 ? 0 : size / strayEvery;
                const auto patterns = PatternsOf(kStalledBus, StallStarts(bits, size, strays), 1);
                if (!patterns.empty()) {
                    ++named;
                    largestError = std::max(
                        largestError, std::fabs(patterns.front().periodMs - kPeriodMs) / kPeriodMs);
                }
            }
            std::printf(" %d (%.2f%%) |", named, 100.0 * largestError);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv) {
    const int draws = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (draws < 1) {
        std::fprintf(stderr, "usage: bench-stall-finder [DRAWS]\n");
        return 2;
    }
    RandomSlowCalls(draws);
    PlantedStalls(std::max(1, draws / 10));
    return 0;
}
