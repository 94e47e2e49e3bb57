// What a fault list costs each call: DACDirect on the simulator (no added
// time) with 0 to 6,500 faults planned for calls that never come, against
// the same call with no faults at all, in the same run. The ratios at the
// end should stay near 1 whatever the length of the list.
#include "device/korvan.h"
#include "device/sim/clock.h"
#include "device/sim/settings.h"
#include "device/sim/simulator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// `count` faults spread over every operation (unplug included), each at a
// call number far beyond what the benchmark reaches.
std::vector<korvan_sim::Fault> FaultsNeverReached(std::int64_t count) {
    constexpr std::uint64_t kFarAway = 1'000'000'000'000;
    std::vector<korvan_sim::Fault> faults;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto slot = static_cast<std::size_t>(i) % (korvan_sim::kOperationCount + 1);
        korvan_sim::Fault fault;
        if (slot < korvan_sim::kOperationCount) {
            fault.operation = static_cast<korvan_sim::Operation>(slot);
        }
        fault.call = kFarAway + static_cast<std::uint64_t>(i);
        faults.push_back(fault);
    }
    return faults;
}

void BM_DacDirectWithFaultList(benchmark::State &state) {
    korvan_sim::Settings settings;
    settings.latency = korvan_sim::Latency::NoTime();
    settings.faults = FaultsNeverReached(state.range(0));
    korvan_sim::SteadyClock clock;
    korvan_sim::Simulator simulator(std::move(settings), clock);
    simulator.GetDevices();
    std::uint32_t errors = 0;
    for (auto _ : state) {
        errors |= simulator.DacDirect(ONLY_DEVICE, 0, 0);
    }
    if (errors != 0) {
        state.SkipWithError("DACDirect failed");
    }
}
BENCHMARK(BM_DacDirectWithFaultList)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Arg(6500);

// Keeps the median times of each benchmark, to print the ratios at the end.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.aggregate_name == "median") {
                medians[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
    }
    std::map<std::string, Times> medians;
};

} // namespace

int main(int argc, char **argv) {
    // Nine repetitions of each, interleaved at random so that a slow spell of
    // the machine spreads over all of them; the command line may override.
    std::vector<char *> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    arguments.insert(arguments.begin() + 1,
                     {repetitions.data(), interleaving.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto baseline = reporter.medians.find("BM_DacDirectWithFaultList/0");
    if (baseline == reporter.medians.end()) {
        return 0;
    }
    std::printf("\nTime per call against no faults (median of 9 repetitions; the CPU time is\n"
                "the steadier one on a busy machine):\n");
    for (const auto &[name, times] : reporter.medians) {
        std::printf("  %-32s real %8.1f ns %7.2fx   CPU %8.1f ns %7.2fx\n", name.c_str(),
                    times.real, times.real / baseline->second.real, times.cpu,
                    times.cpu / baseline->second.cpu);
    }
    return 0;
}
