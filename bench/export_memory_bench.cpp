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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Measured {
    double peakMiB = 0;
    int status = -1;
};

Measured RunRunner(const std::string &runner, const std::string &loops, unsigned repeat,
                   const std::vector<std::string> &more) {
    std::vector<std::string> arguments{
        runner, "--all", "--loops", loops, "--per-call", "--repeat", std::to_string(repeat)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        setenv("KORVAN_SIM_LATENCY", "none", 1);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Measured measured;
    measured.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return measured;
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
        const Measured baseline = RunRunner(runner, loops, repeat, {});
        const Measured withJson =
            RunRunner(runner, loops, repeat, {"--export-json", json.string()});
        const Measured withCsv = RunRunner(runner, loops, repeat, {"--export-csv", csv.string()});
        const Measured withMetrics =
            RunRunner(runner, loops, repeat, {"--export-metrics", metrics.string()});
        for (const Measured &measured : {baseline, withJson, withCsv, withMetrics}) {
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
