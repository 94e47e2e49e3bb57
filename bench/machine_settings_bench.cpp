// What --cpu and --priority realtime do to the per-call times beside a
// competing load. The runner times the DACDirect test (--per-call, the
// simulator's default 125 us frames, which the calls wait out spinning)
// on a set of processors of its own (the first PROCESSORS that this
// program may use), with and without the options; the load is processes
// of this program's own that spin on the same processors, 2 a processor,
// each ending by itself after a bound and killed once the runner is done.
// Per configuration the p99 and max of the per-call times from the
// runner's JSON export, and their ratios to the same figures of the quiet
// run (no load, no option) of the same round, in rotating order.
//
// Usage: bench-machine-settings [ROUNDS [PROCESSORS]]
//   ROUNDS: default 5; PROCESSORS: default 2. --priority realtime needs
//   root (or real-time priorities allowed to the user).
#include "bench/runner_process.h"
#include "statistics/statistics.h"

#include <nlohmann/json.hpp>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRounds = 5;
constexpr unsigned kDefaultProcessors = 2;
constexpr unsigned kSpinnersPerProcessor = 2;
// Far longer than a run (2000 calls of 125 us), so that a spinner never
// outlives a bench that was killed by more than this.
constexpr auto kSpinnerBound = std::chrono::seconds(20);
constexpr const char *kLoops = "2000";

struct Configuration {
    std::string name;
    bool load;
    std::vector<std::string> options; // "{first}" stands for the set's first processor
};

const std::vector<Configuration> kConfigurations = {
    {"quiet (baseline)", false, {}},
    {"loaded", true, {}},
    {"loaded, --cpu", true, {"--cpu", "{first}"}},
    {"loaded, --priority realtime", true, {"--priority", "realtime"}},
    {"loaded, --cpu --priority realtime", true, {"--cpu", "{first}", "--priority", "realtime"}},
};

cpu_set_t SetOf(const std::vector<unsigned> &processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const unsigned processor : processors) {
        CPU_SET(processor, &set);
    }
    return set;
}

// A process that spins on `processor` until it is killed or the bound.
pid_t StartSpinner(unsigned processor) {
    const pid_t child = fork();
    if (child == 0) {
        const cpu_set_t one = SetOf({processor});
        sched_setaffinity(0, sizeof one, &one);
        const auto end = std::chrono::steady_clock::now() + kSpinnerBound;
        while (std::chrono::steady_clock::now() < end) {
        }
        _exit(0);
    }
    if (child < 0) {
        throw std::runtime_error("cannot start a spinning process");
    }
    return child;
}

// Runs the runner on `processors` to its end, its lines thrown away.
void RunRunner(const std::string &runner, const std::vector<unsigned> &processors,
               const std::vector<std::string> &options, const std::string &exportFile) {
    std::vector<std::string> arguments{runner, "--test",     "cbDACDirect1",  "--loops",
                                       kLoops, "--per-call", "--export-json", exportFile};
    for (const std::string &option : options) {
        arguments.push_back(option == "{first}" ? std::to_string(processors.front()) : option);
    }
    bench::RunnerLaunch launch;
    launch.arguments = arguments;
    launch.processors = SetOf(processors);
    const bench::RunnerProcess process = bench::RunProcess(launch);
    if (process.status != 0) {
        throw std::runtime_error(runner + " did not start and end cleanly (status " +
                                 std::to_string(process.status) + "; see its message)");
    }
}

struct Figures {
    double p99Us;
    double maxUs;
};

Figures FiguresOf(const std::filesystem::path &exportFile) {
    std::ifstream file(exportFile, std::ios::binary);
    const nlohmann::json exported = nlohmann::json::parse(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    const nlohmann::json &entry = exported.at("benchmarks").at(0);
    return {entry.at("p99").get<double>(), entry.at("max").get<double>()};
}

Figures Measure(const std::string &runner, const std::vector<unsigned> &processors,
                const Configuration &configuration, const std::string &exportFile) {
    std::vector<pid_t> spinners;
    if (configuration.load) {
        for (const unsigned processor : processors) {
            for (unsigned k = 0; k < kSpinnersPerProcessor; ++k) {
                spinners.push_back(StartSpinner(processor));
            }
        }
    }
    try {
        RunRunner(runner, processors, configuration.options, exportFile);
    } catch (...) {
        for (const pid_t spinner : spinners) {
            kill(spinner, SIGKILL);
            waitpid(spinner, nullptr, 0);
        }
        throw;
    }
    for (const pid_t spinner : spinners) {
        kill(spinner, SIGKILL);
        waitpid(spinner, nullptr, 0);
    }
    return FiguresOf(exportFile);
}

std::string Ms(double us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", us / 1000);
    return text;
}

std::string Ratio(const std::vector<double> &ratios) {
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f [%.2f, %.2f]", statistics::Median(ratios), *lowest,
                  *highest);
    return text;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    const int wanted = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(kDefaultProcessors);
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<unsigned> processors;
    for (unsigned processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &allowed) && processors.size() < static_cast<unsigned>(wanted)) {
            processors.push_back(processor);
        }
    }
    if (rounds < 1 || wanted < 1 || processors.size() != static_cast<unsigned>(wanted)) {
        std::fprintf(stderr, "usage: %s [ROUNDS [PROCESSORS]] (PROCESSORS up to %d here)\n",
                     argv[0], CPU_COUNT(&allowed));
        return 2;
    }
    const std::filesystem::path exportFile =
        std::filesystem::temp_directory_path() /
        ("bench-machine-settings-" + std::to_string(getpid()) + ".json");
    std::vector<std::vector<Figures>> measured(kConfigurations.size());
    try {
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < kConfigurations.size(); ++k) {
                const std::size_t which =
                    (static_cast<std::size_t>(round) + k) % kConfigurations.size();
                measured[which].push_back(
                    Measure(OSTREL_RUNNER, processors, kConfigurations[which], exportFile));
            }
        }
    } catch (const std::exception &error) {
        std::filesystem::remove(exportFile);
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::filesystem::remove(exportFile);
    std::printf("cbDACDirect1, --loops %s --per-call, on processors %u to %u, %u spinning "
                "processes a processor when loaded; %d rounds. Figures: medians of the rounds; "
                "ratios: to the quiet run of the same round, median [min, max].\n\n"
                "| Configuration | p99 ms | max ms | p99 ratio | max ratio |\n"
                "|---|---|---|---|---|\n",
                kLoops, processors.front(), processors.back(), kSpinnersPerProcessor, rounds);
    const std::vector<Figures> &quiet = measured.front();
    for (std::size_t which = 0; which < kConfigurations.size(); ++which) {
        std::vector<double> p99s;
        std::vector<double> maxes;
        std::vector<double> p99Ratios;
        std::vector<double> maxRatios;
        for (std::size_t round = 0; round < measured[which].size(); ++round) {
            const Figures &figures = measured[which][round];
            p99s.push_back(figures.p99Us);
            maxes.push_back(figures.maxUs);
            p99Ratios.push_back(figures.p99Us / quiet[round].p99Us);
            maxRatios.push_back(figures.maxUs / quiet[round].maxUs);
        }
        std::printf("| %s | %s | %s | %s | %s |\n", kConfigurations[which].name.c_str(),
                    Ms(statistics::Median(p99s)).c_str(), Ms(statistics::Median(maxes)).c_str(),
                    Ratio(p99Ratios).c_str(), Ratio(maxRatios).c_str());
    }
    return 0;
}
