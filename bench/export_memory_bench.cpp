// What the exports cost in memory as the runs grow: the headless runner's
// peak memory (maximum resident set, from wait4) with
// --all --loops 1 --per-call --repeat N, without an export (the baseline),
// with --export-json and with --export-csv, each a process of its own, for
// each N; the simulator without latency, standard output on /dev/null, the
// files in a fresh folder in the system's temporary folder. One loop a
// test makes the entries many for the time the runs take: about 4 ms a
// run, most of it the paused test's 1 ms pause.
//
//   bench-export-memory [RUNNER [N...]]   defaults: the runner built beside
//       this program; N = 10, 100, 1000, 10000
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

Measured RunRunner(const std::string &runner, unsigned repeat,
                   const std::vector<std::string> &more) {
    std::vector<std::string> arguments{
        runner, "--all", "--loops", "1", "--per-call", "--repeat", std::to_string(repeat)};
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
    const std::string runner = argc > 1 ? argv[1] : OSTREL_RUNNER;
    std::vector<unsigned> repeats;
    for (int i = 2; i < argc; ++i) {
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

    std::printf("%s --all --loops 1 --per-call --repeat N, simulator without latency\n",
                runner.c_str());
    std::printf("| --repeat N | no export | --export-json | ratio | file | --export-csv | ratio "
                "| file |\n|---|---|---|---|---|---|---|---|\n");
    for (const unsigned repeat : repeats) {
        const Measured baseline = RunRunner(runner, repeat, {});
        const Measured withJson = RunRunner(runner, repeat, {"--export-json", json.string()});
        const Measured withCsv = RunRunner(runner, repeat, {"--export-csv", csv.string()});
        for (const Measured &measured : {baseline, withJson, withCsv}) {
            if (measured.status != 0) {
                std::fprintf(stderr, "the runner ended with status %d\n", measured.status);
                return 1;
            }
        }
        std::printf("| %u | %.1f MiB | %.1f MiB | %.2f | %.1f MiB | %.1f MiB | %.2f | %.1f MiB |\n",
                    repeat, baseline.peakMiB, withJson.peakMiB, withJson.peakMiB / baseline.peakMiB,
                    MiBOf(json), withCsv.peakMiB, withCsv.peakMiB / baseline.peakMiB, MiBOf(csv));
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    return 0;
}
