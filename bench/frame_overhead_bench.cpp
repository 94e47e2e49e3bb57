// How much the run's test frame adds to the figure of the DACDirect test:
// the figure the run reports against a bare loop of the same call, on the
// simulated device with no added time, so that only the call's own cost and
// what surrounds it remain.
//
// The two are measured as pairs, back to back and in alternating order:
// the cost of a call drifts as the machine does (which core, what else
// runs), and a pair sees the same machine.
#include "bench/bench_support.h"
#include "device/korvan.h"
#include "platform/counter.h"
#include "speedtest/run.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The most passes one run can make: the one-off costs of a timed interval
// (its two counter readings) weigh least.
constexpr std::uint16_t kLoops = 65535;
constexpr int kPairsPerRepetition = 30;
constexpr int kRepetitions = 9;

// Nanoseconds per call of every pair, in the order measured.
std::vector<double> reportedNs;
std::vector<double> bareNs;
// Which of a pair goes first; it alternates from pair to pair.
bool bareFirst = true;

// The call as a caller of the library would time it by hand: the same
// passes between the same two counter readings, with nothing around them.
double BareLoopNsPerCall(std::int32_t device, std::uint32_t &errors) {
    const std::int64_t start = platform::CounterReading();
    for (std::uint16_t pass = 0; pass < kLoops; ++pass) {
        errors |= DACDirect(device, 0, 0);
    }
    const std::int64_t stop = platform::CounterReading();
    return bench::NsPerPass(stop - start, kLoops);
}

// The figure of the DACDirect test as the run writes it.
double ReportedNsPerCall(const speedtest::TRunSettings &settings, bench::CapturedLines &lines) {
    lines.ClearLines();
    speedtest::RunSpeedTest(settings, lines, [] {});
    return bench::ReportedMsPerCall(lines.Lines()) * 1e6;
}

// Manual time: the run's figure. Counter bare_loop_ns: the bare loop's.
void BM_DacDirectFrameOverhead(benchmark::State &state) {
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbDACDirect1, kLoops);
    bench::CapturedLines lines;
    GetDevices();
    const std::int32_t device = ResolveDeviceIndex(ONLY_DEVICE);
    std::uint32_t errors = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        double bare = 0;
        double reported = 0;
        const bool measured = bench::Measured(state, [&] {
            if (bareFirst) {
                bare = BareLoopNsPerCall(device, errors);
                reported = ReportedNsPerCall(settings, lines);
            } else {
                reported = ReportedNsPerCall(settings, lines);
                bare = BareLoopNsPerCall(device, errors);
            }
        });
        if (!measured) {
            break;
        }
        bareFirst = !bareFirst;
        reportedNs.push_back(reported);
        bareNs.push_back(bare);
        bareTotal += bare;
        state.SetIterationTime(reported * 1e-9);
    }
    if (errors != 0) {
        state.SkipWithError("DACDirect failed");
    }
    state.counters["bare_loop_ns"] =
        benchmark::Counter(bareTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DacDirectFrameOverhead)
    ->UseManualTime()
    ->Iterations(kPairsPerRepetition)
    ->Repetitions(kRepetitions);

void Summarise(const bench::RecordingReporter & /*reporter*/) {
    if (reportedNs.empty()) {
        return; // filtered out
    }
    bench::Comparison row = bench::Compare(
        "1. Frame overhead: DACDirect test as reported by the run, against a bare loop of "
        "DACDirect (latency none)",
        "ns", reportedNs, bareNs);
    row.goal = "<= 1.05x, or within 2 ns";
    row.met = row.ratio.median <= 1.05 || row.difference.median <= 2.0;
    char note[200];
    std::snprintf(note, sizeof note, "%zu pairs; the run adds %+.2f ns per call [%+.2f, %+.2f]",
                  reportedNs.size(), row.difference.median, row.difference.min, row.difference.max);
    row.note = note;
    bench::PrintRow(row);
}

} // namespace

int main(int argc, char **argv) {
    return bench::BenchmarkMain(argc, argv, "none", Summarise);
}
