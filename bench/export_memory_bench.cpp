// What the exports cost in memory as the runs grow: the headless runner's
// peak memory (maximum resident set, from wait4) with
// --all --loops L --per-call --repeat N, without an export (the baseline),
// with --export-json, with --export-csv and with --export-metrics, each a
// process of its own, for each N; the simulator without latency, standard
// output on /dev/null, the files in a fresh folder in the system's
// temporary folder. One loop a test makes the entries many for the time
// the runs take: about 4 ms a run, most of it the paused test's two 1 ms
// pauses; with more loops the pooled per-call times grow instead (the
// paused test then takes 2 ms a loop: 131 s a run at 65535).
//
//   bench-export-memory [--loops L] [RUNNER [N...]]   defaults: L = 1; the
//       runner built beside this program; N = 10, 100, 1000, 10000
//
// RUNNER lets an older build be measured the same way.
#include "bench/runner_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bench::RunnerProcess RunRunner(const std::string &runner, const std::string &loops, unsigned repeat,
                               const std::vector<std::string> &more) {
    std::vector<std::string> arguments{
        runner, "--all", "--loops", loops, "--per-call", "--repeat", std::to_string(repeat)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    bench::RunnerLaunch launch;
    launch.arguments = arguments;
    launch.withoutLatency = true;
    return bench::RunProcess(launch);
}

double MiBOf(const fs::path &file) {
    return static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    std::string loops = "1";
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--loops") {
        loops = argv[2];
        first = 3;
    }
    const std::string runner = argc > first ? argv[first] : OSTREL_RUNNER;
    std::vector<unsigned> repeats;
    for (int i = first + 1; i < argc; ++i) {
        repeats.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
    }
    if (repeats.empty()) {
        repeats = {10, 100, 1000, 10000};
    }
    const fs::path folder = fs::temp_directory_path() / "ostrel-bench-export-memory";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path json = folder / "run.json";
    const fs::path csv = folder / "run.csv";
    const fs::path metrics = folder / "run.prom";

    std::printf("%s --all --loops %s --per-call --repeat N, simulator without latency\n",
                runner.c_str(), loops.c_str());
    std::printf("| --repeat N | no export | --export-json | ratio | file | --export-csv | ratio "
                "| file | --export-metrics | ratio | file |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const unsigned repeat : repeats) {
        const bench::RunnerProcess baseline = RunRunner(runner, loops, repeat, {});
        const bench::RunnerProcess withJson =
            RunRunner(runner, loops, repeat, {"--export-json", json.string()});
        const bench::RunnerProcess withCsv =
            RunRunner(runner, loops, repeat, {"--export-csv", csv.string()});
        const bench::RunnerProcess withMetrics =
            RunRunner(runner, loops, repeat, {"--export-metrics", metrics.string()});
        for (const bench::RunnerProcess &measured : {baseline, withJson, withCsv, withMetrics}) {
            if (measured.status != 0) {
                std::fprintf(stderr, "the runner ended with status %d\n", measured.status);
                return 1;
            }
        }
        std::printf("| %u | %.1f MiB | %.1f MiB | %.2f | %.1f MiB | %.1f MiB | %.2f | %.1f MiB "
                    "| %.1f MiB | %.2f | %.1f KiB |\n",
                    repeat, baseline.peakMiB, withJson.peakMiB, withJson.peakMiB / baseline.peakMiB,
                    MiBOf(json), withCsv.peakMiB, withCsv.peakMiB / baseline.peakMiB, MiBOf(csv),
                    withMetrics.peakMiB, withMetrics.peakMiB / baseline.peakMiB,
                    MiBOf(metrics) * 1024);
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    return 0;
}
