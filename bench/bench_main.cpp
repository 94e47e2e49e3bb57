// The main of a benchmark program, apart from the rest of the support: only
// the programs that load the device library link it in.
#include "bench/bench_support.h"

#include "device/library.h"

#include <cstdio>
#include <exception>

namespace bench {

bool LoadSimulatedDevice(const char *latency) {
    UseSimulatorLatency(latency);
    if (const auto loaded = device::LoadDeviceLibrary(); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.Error().text.c_str());
        return false;
    }
    return true;
}

int RunAndSummarise(int argc, char **argv, const Summary &summary) {
    RecordingReporter reporter;
    if (!RunInterleaved(argc, argv, reporter)) {
        return 1;
    }
    summary(reporter);
    return 0;
}

int BenchmarkMain(int argc, char **argv, const char *latency, const Summary &summary) {
    if (!LoadSimulatedDevice(latency)) {
        return 1;
    }
    return RunAndSummarise(argc, argv, summary);
}

bool Measured(benchmark::State &state, const std::function<void()> &measure) {
    try {
        measure();
        return true;
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return false;
    }
}

} // namespace bench
