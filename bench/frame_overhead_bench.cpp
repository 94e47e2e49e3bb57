// How much the run's test frame adds to the figure of the DACDirect test:
// the figure the run reports against a bare loop of the same call, on the
// simulated device with no added time, so that only the call's own cost and
// what surrounds it remain.
#include "bench/bench_support.h"
#include "device/korvan.h"
#include "platform/counter.h"
#include "speedtest/run.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>

namespace {

// The most passes one run can make: the one-off costs of a timed interval
// (its two counter readings) weigh least.
constexpr std::uint16_t kLoops = 65535;
constexpr int kRunsPerRepetition = 30;
constexpr int kRepetitions = 9;

// The call as a caller of the library would time it by hand: the same
// passes between the same two counter readings, with nothing around them.
void BM_DacDirectBareLoop(benchmark::State &state) {
    GetDevices();
    const std::int32_t device = ResolveDeviceIndex(ONLY_DEVICE);
    std::uint32_t errors = 0;
    const double secondsPerTick = 1.0 / static_cast<double>(platform::CounterFrequency());
    for (auto _ : state) {
        const std::int64_t start = platform::CounterReading();
        for (std::uint16_t pass = 0; pass < kLoops; ++pass) {
            errors |= DACDirect(device, 0, 0);
        }
        const std::int64_t stop = platform::CounterReading();
        state.SetIterationTime(static_cast<double>(stop - start) * secondsPerTick / kLoops);
    }
    if (errors != 0) {
        state.SkipWithError("DACDirect failed");
    }
}
BENCHMARK(BM_DacDirectBareLoop)
    ->UseManualTime()
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

// The figure of the DACDirect test as the run writes it.
void BM_DacDirectReportedByRun(benchmark::State &state) {
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbDACDirect1, kLoops);
    bench::TCapturedLines lines;
    for (auto _ : state) {
        lines.ClearLines();
        try {
            speedtest::RunSpeedTest(settings, lines, [] {});
            state.SetIterationTime(bench::ReportedMsPerCall(lines.Lines()) / 1e3);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}
BENCHMARK(BM_DacDirectReportedByRun)
    ->UseManualTime()
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

} // namespace

int main(int argc, char **argv) {
    bench::UseSimulatorLatency("none");
    bench::TRecordingReporter reporter;
    if (!bench::RunInterleaved(argc, argv, reporter)) {
        return 1;
    }
    const auto &reported = reporter.Times("BM_DacDirectReportedByRun");
    const auto &bare = reporter.Times("BM_DacDirectBareLoop");
    if (reported.empty() || bare.empty()) {
        return 0; // one of them was filtered out: nothing to compare
    }
    bench::TComparison row = bench::Compare(
        "1. Frame overhead: DACDirect test as reported by the run, against a bare loop of "
        "DACDirect (latency none)",
        "ns", reported, bare);
    row.Goal = "<= 1.05x, or within 2 ns";
    row.Met = row.Ratio.Median <= 1.05 || row.Difference.Median <= 2.0;
    char note[160];
    std::snprintf(note, sizeof note, "frame overhead: difference %+.2f ns per call [%+.2f, %+.2f]",
                  row.Difference.Median, row.Difference.Min, row.Difference.Max);
    row.Note = note;
    bench::PrintRow(row);
    return 0;
}
