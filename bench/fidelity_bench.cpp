// How close the run's figure comes to a known call time: the simulated
// device takes exactly 100 us per transfer, and the DACDirect test makes
// one transfer per pass, so the run should report 0.100 ms.
#include "bench/bench_support.h"
#include "device/korvan.h"
#include "platform/counter.h"
#include "speedtest/run.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr double kTransferMs = 0.100;
// 0.2 s of calls per run: long against a scheduler tick.
constexpr std::uint16_t kLoops = 2000;
constexpr int kRunsPerRepetition = 2;
constexpr int kRepetitions = 7;

// The simulator alone: the same calls timed with nothing around them,
// which tells the simulator's own excess from the run's.
void BM_DacDirectBareLoop100us(benchmark::State &state) {
    GetDevices();
    const std::int32_t device = ResolveDeviceIndex(ONLY_DEVICE);
    std::uint32_t errors = 0;
    for (auto _ : state) {
        const std::int64_t start = platform::CounterReading();
        for (std::uint16_t pass = 0; pass < kLoops; ++pass) {
            errors |= DACDirect(device, 0, 0);
        }
        const std::int64_t stop = platform::CounterReading();
        state.SetIterationTime(bench::NsPerPass(stop - start, kLoops) * 1e-9);
    }
    if (errors != 0) {
        state.SkipWithError("DACDirect failed");
    }
}
BENCHMARK(BM_DacDirectBareLoop100us)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

void BM_DacDirectReportedByRun100us(benchmark::State &state) {
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbDACDirect1, kLoops);
    bench::CapturedLines lines;
    for (auto _ : state) {
        const bool measured = bench::Measured(state, [&] {
            lines.ClearLines();
            speedtest::RunSpeedTest(settings, lines, [] {});
            state.SetIterationTime(bench::ReportedMsPerCall(lines.Lines()) / 1e3);
        });
        if (!measured) {
            break;
        }
    }
}
BENCHMARK(BM_DacDirectReportedByRun100us)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

void Summarise(const bench::RecordingReporter &reporter) {
    const auto &reported = reporter.Times("BM_DacDirectReportedByRun100us");
    if (reported.empty()) {
        return;
    }
    const std::vector<double> nominal(reported.size(), kTransferMs);
    bench::Comparison row = bench::Compare(
        "2. Fidelity: DACDirect test as reported by the run, simulator at 100 us per transfer, "
        "against 0.100 ms",
        "ms", reported, nominal);
    row.goal = "within 0.5%";
    row.met = std::abs(row.ratio.median - 1.0) <= 0.005;
    if (const auto &bare = reporter.Times("BM_DacDirectBareLoop100us"); !bare.empty()) {
        const bench::Spread spread = bench::SpreadOf(bare);
        char note[200];
        std::snprintf(note, sizeof note,
                      "the simulator alone (bare loop of DACDirect): %.5f ms [%.5f, %.5f], "
                      "%+.3f%% against 0.100 ms",
                      spread.median, spread.min, spread.max,
                      (spread.median / kTransferMs - 1.0) * 100.0);
        row.note = note;
    }
    bench::PrintRow(row);
}

} // namespace

int main(int argc, char **argv) {
    return bench::BenchmarkMain(argc, argv, "100us", Summarise);
}
