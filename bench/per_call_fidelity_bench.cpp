// How well the per-call figures agree with the run's average when every
// call takes the same time: the simulated device takes exactly 100 us per
// transfer and the DACDirect test makes one transfer per pass, so the
// per-call median should match the average of the same run; p99 and max
// show how far single calls stray on this machine.
#include "bench/bench_support.h"
#include "speedtest/run.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// 0.2 s of calls per run: long against a scheduler tick.
constexpr std::uint16_t kLoops = 2000;
constexpr int kRunsPerRepetition = 2;
constexpr int kRepetitions = 7;

// Per run, in milliseconds.
std::vector<double> averageMs;
std::vector<double> medianMs;
std::vector<double> p99Ms;
std::vector<double> maxMs;

// Manual time: the per-call median.
void BM_PerCallMedianAgainstAverage100us(benchmark::State &state) {
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbDACDirect1, kLoops);
    speedtest::RunOptions options;
    options.perCall = true;
    bench::CapturedLines lines;
    for (auto _ : state) {
        const bool measured = bench::Measured(state, [&] {
            lines.ClearLines();
            const speedtest::RunResult result = speedtest::PerformRun(
                settings, lines, [] {}, options);
            if (result.tests.size() != 1 || !result.tests.front().perCall) {
                throw std::runtime_error("the DACDirect test did not complete");
            }
            const speedtest::TestResult &test = result.tests.front();
            averageMs.push_back(static_cast<double>(test.averageMs));
            medianMs.push_back(test.perCall->medianMs);
            p99Ms.push_back(test.perCall->p99Ms);
            maxMs.push_back(test.perCall->maxMs);
            state.SetIterationTime(test.perCall->medianMs / 1e3);
        });
        if (!measured) {
            break;
        }
    }
}
BENCHMARK(BM_PerCallMedianAgainstAverage100us)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

void Summarise(const bench::RecordingReporter & /*reporter*/) {
    if (medianMs.empty()) {
        return; // filtered out
    }
    bench::Comparison row = bench::Compare(
        "7. Per-call median: DACDirect test with --per-call, simulator at 100 us per transfer, "
        "against the average of the same run",
        "ms", medianMs, averageMs);
    row.goal = "within 0.1%";
    row.met = std::abs(row.ratio.median - 1.0) <= 0.001;
    const bench::Spread p99 = bench::SpreadOf(p99Ms);
    const bench::Spread max = bench::SpreadOf(maxMs);
    char note[240];
    std::snprintf(note, sizeof note,
                  "%zu runs of %u calls; p99 %.5f ms [%.5f, %.5f], max %.4f ms [%.4f, %.4f]",
                  medianMs.size(), static_cast<unsigned>(kLoops), p99.median, p99.min, p99.max,
                  max.median, max.min, max.max);
    row.note = note;
    bench::PrintRow(row);
}

} // namespace

int main(int argc, char **argv) {
    return bench::BenchmarkMain(argc, argv, "100us", Summarise);
}
