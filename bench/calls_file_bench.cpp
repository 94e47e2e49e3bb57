// What the calls file costs a run: the headless runner with
// --all --per-call --loops LOOPS, with and without --export-calls, as whole
// processes in turns (pair by pair, the order switched every pair, so that
// a slow spell of a busy machine does not fall on one side), standard
// output on /dev/null, the calls file written to a fresh folder in the
// system's temporary folder. Per side: wall time, processor time and peak memory
// (maximum resident set, from wait4); the calls file's bytes per pass.
//
//   bench-calls-file [PAIRS [LOOPS [unpaused]]]   defaults: 3 pairs, 65535 loops
//
// "unpaused" runs every test but the paused one (cbFWPCustomer), whose
// 1 ms pauses take nearly all of a run without latency (the other tests
// take under a second at 65535 loops): nearly as many passes in a short
// run, which shows what the file adds in seconds.
//
// The simulator's latency comes from the environment (KORVAN_SIM_LATENCY;
// its default when unset).
#include "bench/bench_support.h"
#include "bench/runner_process.h"
#include "speedtest/catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The runner's arguments for the tests: all, or all but the paused one.
std::vector<std::string> TestArguments(bool unpaused) {
    if (!unpaused) {
        return {"--all"};
    }
    std::vector<std::string> arguments;
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        if (test.Id != speedtest::TSpeedTestId::cbFWPCustomer) {
            arguments.emplace_back("--test");
            arguments.emplace_back(speedtest::SpeedTestName(test.Id));
        }
    }
    return arguments;
}

bench::RunnerProcess RunRunner(const std::vector<std::string> &tests, const std::string &loops,
                               const std::vector<std::string> &more) {
    std::vector<std::string> arguments{OSTREL_RUNNER, "--per-call", "--loops", loops};
    arguments.insert(arguments.end(), tests.begin(), tests.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    bench::RunnerLaunch launch;
    launch.arguments = arguments;
    return bench::RunProcess(launch);
}

// Bytes per row of the calls file, its header left out.
double BytesPerPass(const fs::path &calls) {
    std::ifstream file(calls, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t header = text.find('\n') + 1;
    const auto rows = static_cast<std::size_t>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(header), text.end(), '\n'));
    return rows == 0 ? 0 : static_cast<double>(text.size() - header) / static_cast<double>(rows);
}

} // namespace

int main(int argc, char **argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string loops = argc > 2 ? argv[2] : "65535";
    const bool unpaused = argc > 3 && std::string(argv[3]) == "unpaused";
    const std::vector<std::string> tests = TestArguments(unpaused);
    const fs::path folder = fs::temp_directory_path() / "ostrel-bench-calls-file";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path calls = folder / "calls.csv";
    const char *latency = std::getenv("KORVAN_SIM_LATENCY");
    std::printf("%s --per-call --loops %s, %d pairs in turns, simulator latency %s\n",
                unpaused ? "every test but cbFWPCustomer," : "--all", loops.c_str(), pairs,
                latency != nullptr ? latency : "(default)");

    std::vector<double> seconds[2];
    std::vector<double> cpuSeconds[2];
    std::vector<double> peakMiB[2];
    double bytesPerPass = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (pair + turn) % 2; // 0: with the calls file
            const bench::RunnerProcess measured =
                RunRunner(tests, loops,
                          side == 0 ? std::vector<std::string>{"--export-calls", calls.string()}
                                    : std::vector<std::string>{});
            if (measured.status != 0) {
                std::fprintf(stderr, "the runner ended with status %d\n", measured.status);
                return 1;
            }
            if (side == 0) {
                bytesPerPass = BytesPerPass(calls);
            }
            seconds[side].push_back(measured.seconds);
            cpuSeconds[side].push_back(measured.cpuSeconds);
            peakMiB[side].push_back(measured.peakMiB);
            std::printf("pair %d, %s: %.2f s, processor %.2f s, peak %.1f MiB\n", pair + 1,
                        side == 0 ? "with --export-calls" : "without", measured.seconds,
                        measured.cpuSeconds, measured.peakMiB);
            std::fflush(stdout);
        }
    }
    std::printf("calls file: %.0f bytes, %.1f bytes per pass\n",
                static_cast<double>(fs::file_size(calls)), bytesPerPass);
    fs::remove_all(folder);

    const bench::Spread cpuWith = bench::SpreadOf(cpuSeconds[0]);
    const bench::Spread cpuWithout = bench::SpreadOf(cpuSeconds[1]);
    std::printf("processor time: %.2f s [%.2f, %.2f] with, %.2f s [%.2f, %.2f] without\n",
                cpuWith.median, cpuWith.min, cpuWith.max, cpuWithout.median, cpuWithout.min,
                cpuWithout.max);

    bench::Comparison time =
        bench::Compare("--export-calls: wall time", "s", seconds[0], seconds[1]);
    time.goal = "ratio at most 1.02";
    time.met = time.ratio.median <= 1.02;
    char timeNote[128];
    std::snprintf(timeNote, sizeof timeNote,
                  "wall time with the calls file: %.3f s more [%.3f, %.3f]", time.difference.median,
                  time.difference.min, time.difference.max);
    time.note = timeNote;
    bench::PrintRow(time);
    bench::Comparison memory =
        bench::Compare("--export-calls: peak memory", "MiB", peakMiB[0], peakMiB[1]);
    memory.goal = "at most 2 MiB more";
    memory.met = memory.difference.median <= 2.0;
    char note[128];
    std::snprintf(note, sizeof note, "peak memory with the calls file: %.2f MiB more [%.2f, %.2f]",
                  memory.difference.median, memory.difference.min, memory.difference.max);
    memory.note = note;
    bench::PrintRow(memory);
    return 0;
}
