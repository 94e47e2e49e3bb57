// What per-call timing adds to each pass of a timed loop: the DACDirect
// test's figure with --per-call's counter reading after every pass, less
// the same test's figure without it, against the cost of one counter
// reading measured beside them. The simulated device has no latency, so
// that only the call's own cost and what surrounds it remain.
//
// The three are measured back to back in rotating order: the cost of a
// call drifts as the machine does, and a triplet sees the same machine.
// Each is also measured in the process's processor time, which the other
// work of a shared machine does not inflate as it does the wall clock.
#include "bench/bench_support.h"
#include "platform/counter.h"
#include "platform/cpu_time.h"
#include "speedtest/run.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// The most passes one run can make: the one-off costs of a timed interval
// weigh least.
constexpr std::uint16_t kLoops = 65535;
constexpr int kTripletsPerRepetition = 30;
constexpr int kRepetitions = 9;

// Nanoseconds per pass or per reading, wall clock and processor time.
struct Cost {
    double wallNs = 0;
    double cpuNs = 0;
};

// Every triplet's, in the order measured.
std::vector<Cost> plain;
std::vector<Cost> perCall;
std::vector<Cost> reading;

// The DACDirect test's average per pass, as the run measures it, and its
// processor time per pass, which the run reads outside the timed interval.
Cost RunCostPerPass(const speedtest::TRunSettings &settings, const speedtest::RunOptions &options,
                    bench::CapturedLines &lines) {
    lines.ClearLines();
    const speedtest::RunResult result = speedtest::PerformRun(
        settings, lines, [] {}, options);
    if (result.tests.size() != 1 || result.tests.front().errors != 0) {
        throw std::runtime_error("the DACDirect test did not complete without errors");
    }
    const speedtest::TestResult &test = result.tests.front();
    return {static_cast<double>(test.averageMs) * 1e6, test.cpuMsPerPass.value_or(0) * 1e6};
}

// One counter reading into memory, as per-call timing keeps it: a bare loop
// of readings into an area allocated beforehand, between two more readings.
Cost CounterReadingCost(std::vector<std::int64_t> &area) {
    const auto cpuStart = platform::ProcessCpuTime();
    const std::int64_t start = platform::CounterReading();
    for (std::uint16_t pass = 0; pass < kLoops; ++pass) {
        area[pass] = platform::CounterReading();
    }
    const std::int64_t stop = platform::CounterReading();
    const auto cpuStop = platform::ProcessCpuTime();
    benchmark::DoNotOptimize(area.data());
    return {bench::NsPerPass(stop - start, kLoops),
            static_cast<double>((cpuStop - cpuStart).count()) / kLoops};
}

// Manual time: the per-call run's figure. Counters: the plain run's, one reading's.
void BM_PerCallOverhead(benchmark::State &state) {
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbDACDirect1, kLoops);
    speedtest::RunOptions plainOptions;
    plainOptions.cpuTime = true;
    speedtest::RunOptions perCallOptions = plainOptions;
    perCallOptions.perCall = true;
    bench::CapturedLines lines;
    std::vector<std::int64_t> area(kLoops);
    double plainTotal = 0;
    double readingTotal = 0;
    int first = 0;
    for (auto _ : state) {
        Cost measured[3] = {};
        const bool complete = bench::Measured(state, [&] {
            for (int step = 0; step < 3; ++step) {
                const int which = (first + step) % 3;
                measured[which] = which == 0   ? RunCostPerPass(settings, plainOptions, lines)
                                  : which == 1 ? RunCostPerPass(settings, perCallOptions, lines)
                                               : CounterReadingCost(area);
            }
        });
        if (!complete) {
            break;
        }
        first = (first + 1) % 3;
        plain.push_back(measured[0]);
        perCall.push_back(measured[1]);
        reading.push_back(measured[2]);
        plainTotal += measured[0].wallNs;
        readingTotal += measured[2].wallNs;
        state.SetIterationTime(measured[1].wallNs * 1e-9);
    }
    state.counters["plain_ns"] = benchmark::Counter(plainTotal, benchmark::Counter::kAvgIterations);
    state.counters["reading_ns"] =
        benchmark::Counter(readingTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PerCallOverhead)
    ->UseManualTime()
    ->Iterations(kTripletsPerRepetition)
    ->Repetitions(kRepetitions);

// Per triplet: what per-call timing adds to a pass, and one reading.
void PrintAddedAgainstReading(const char *item, double Cost::*part) {
    std::vector<double> added;
    std::vector<double> oneReading;
    std::vector<double> without;
    std::vector<double> with;
    for (std::size_t i = 0; i < perCall.size(); ++i) {
        added.push_back(perCall[i].*part - plain[i].*part);
        oneReading.push_back(reading[i].*part);
        without.push_back(plain[i].*part);
        with.push_back(perCall[i].*part);
    }
    bench::Comparison row = bench::Compare(item, "ns", added, oneReading);
    row.goal = "<= 1x (one counter reading)";
    row.met = row.ratio.median <= 1.0;
    const bench::Spread withoutSpread = bench::SpreadOf(without);
    const bench::Spread withSpread = bench::SpreadOf(with);
    char note[240];
    std::snprintf(note, sizeof note,
                  "%zu triplets; the test per pass: %.2f ns [%.2f, %.2f] without, "
                  "%.2f ns [%.2f, %.2f] with --per-call",
                  added.size(), withoutSpread.median, withoutSpread.min, withoutSpread.max,
                  withSpread.median, withSpread.min, withSpread.max);
    row.note = note;
    bench::PrintRow(row);
}

void Summarise(const bench::RecordingReporter & /*reporter*/) {
    if (perCall.empty()) {
        return; // filtered out
    }
    PrintAddedAgainstReading("6a. Per-call timing: what --per-call adds to each pass of the "
                             "DACDirect test (latency none), against one counter reading into "
                             "memory; wall clock",
                             &Cost::wallNs);
    PrintAddedAgainstReading("6b. The same in processor time", &Cost::cpuNs);
}

} // namespace

int main(int argc, char **argv) {
    return bench::BenchmarkMain(argc, argv, "none", Summarise);
}
