// What pooling the per-call times costs and what it gives up.
//
//   bench-pooled memory [RUNNER]   peak memory (maximum resident set) of the
//       headless runner with --per-call --loops 65535 --repeat N for
//       N = 1, 10, 100, each run a process of its own; simulator with no
//       latency, every test but the paused one (whose 1 ms pauses would
//       take 131 s a run). RUNNER defaults to the runner built beside this
//       program, so an older build can be measured the same way.
//   bench-pooled precision [RUNS]  the pooled figures against the exact
//       ones on recorded passes: RUNS (default 10) runs of the DACDirect
//       test, 65535 calls each, on the simulator as KORVAN_SIM_LATENCY
//       sets it; every pass kept in full beside the pool.
#include "bench/bench_support.h"
#include "bench/runner_process.h"
#include "device/library.h"
#include "speedtest/catalogue.h"
#include "speedtest/pass_times.h"
#include "speedtest/run.h"
#include "statistics/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kLoops = 65535;

bench::RunnerProcess RunRunner(const std::string &runner, unsigned repeat) {
    std::vector<std::string> arguments{runner,     "--per-call",
                                       "--loops",  std::to_string(kLoops),
                                       "--repeat", std::to_string(repeat)};
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        if (test.Id != speedtest::TSpeedTestId::cbFWPCustomer) {
            arguments.emplace_back("--test");
            arguments.emplace_back(speedtest::SpeedTestName(test.Id));
        }
    }
    bench::RunnerLaunch launch;
    launch.arguments = arguments;
    launch.withoutLatency = true;
    return bench::RunProcess(launch);
}

int Memory(const std::string &runner) {
    std::printf("| --repeat N | peak memory | time | exit status |\n|---|---|---|---|\n");
    for (const unsigned repeat : {1U, 10U, 100U}) {
        const bench::RunnerProcess measured = RunRunner(runner, repeat);
        std::printf("| %u | %.1f MiB | %.1f s | %d |\n", repeat, measured.peakMiB, measured.seconds,
                    measured.status);
        std::fflush(stdout);
        if (measured.status != 0) {
            return 1;
        }
    }
    return 0;
}

// Relative difference of a pooled figure from the exact one.
double Relative(double pooled, double exact) {
    return exact == 0 ? std::abs(pooled) : std::abs(pooled - exact) / exact;
}

int Precision(unsigned runs) {
    if (const auto loaded = device::LoadDeviceLibrary(); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.Error().text.c_str());
        return 1;
    }
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbDACDirect1, kLoops);
    speedtest::RunOptions options;
    options.perCall = true;
    std::vector<double> all;
    speedtest::PassTimes pooled;
    for (unsigned run = 0; run < runs; ++run) {
        bench::CapturedLines lines;
        const speedtest::RunResult result = speedtest::PerformRun(
            settings, lines, [] {}, options);
        if (result.tests.size() != 1) {
            std::fprintf(stderr, "the DACDirect test did not complete\n");
            return 1;
        }
        const std::vector<double> &passMs = result.tests.front().passMs;
        all.insert(all.end(), passMs.begin(), passMs.end());
        speedtest::PassTimes ofRun;
        ofRun.Add(passMs);
        pooled.Merge(ofRun);
    }
    const speedtest::PassSpread exact = speedtest::ExactSpread(all);
    const speedtest::PassSpread fromPool = pooled.Spread();
    std::vector<speedtest::Quantile> quantiles;
    for (std::uint32_t permille = 1; permille <= 999; ++permille) {
        quantiles.push_back({permille, 1000});
    }
    const std::vector<double> exactAtQuantiles = statistics::Percentiles(all, quantiles);
    double worstQuantile = 0;
    for (std::size_t i = 0; i < quantiles.size(); ++i) {
        worstQuantile = std::max(
            worstQuantile, Relative(pooled.ValueAtQuantile(quantiles[i]), exactAtQuantiles[i]));
    }
    const char *latency = std::getenv("KORVAN_SIM_LATENCY");
    std::printf("%zu passes (%u runs of %u), simulator latency %s, %zu buckets in use\n",
                all.size(), runs, static_cast<unsigned>(kLoops),
                latency != nullptr ? latency : "default", pooled.Buckets().size());
    std::printf("| figure | exact | pooled | relative difference |\n|---|---|---|---|\n");
    const auto row = [](const char *name, double exactMs, double pooledMs) {
        std::printf("| %s | %.9g ms | %.9g ms | %.3g%% |\n", name, exactMs, pooledMs,
                    100 * Relative(pooledMs, exactMs));
    };
    row("min", exact.minMs, fromPool.minMs);
    row("median", exact.medianMs, fromPool.medianMs);
    row("p99", exact.p99Ms, fromPool.p99Ms);
    row("max", exact.maxMs, fromPool.maxMs);
    std::printf("largest relative difference over the quantiles 0.001 to 0.999: %.3g%% "
                "(bound %.3g%%)\n",
                100 * worstQuantile, 100 * speedtest::PassTimes::kRelativePrecision);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "memory") {
        return Memory(argc > 2 ? argv[2] : OSTREL_RUNNER);
    }
    if (mode == "precision") {
        return Precision(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 10U);
    }
    std::fprintf(stderr, "usage: %s memory [RUNNER] | precision [RUNS]\n", argv[0]);
    return 2;
}
