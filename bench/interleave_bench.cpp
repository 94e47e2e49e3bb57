// What --interleave does to the spread of each test's run averages. The
// headless runner runs --all --loops 200 --repeat 20 with and without
// --interleave, alternated ROUNDS times (which goes first alternating),
// each a process of its own with its JSON export. Per process, each test's
// spread is the relative standard deviation (stddev / mean) of its 20 run
// averages; the figure of the process is the median over the tests.
//
// Usage: bench-interleave [ROUNDS [RUNNER]]
//   ROUNDS: default 3; RUNNER: another build of the runner in place of the
//   one built beside this program. The simulator takes KORVAN_SIM_LATENCY
//   from the environment (its default profile when it is not set).
#include "statistics/statistics.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kDefaultRounds = 3;
constexpr const char *kLoops = "200";
constexpr const char *kRepeat = "20";

// What one runner process gave: each test's relative standard deviation of
// its run averages, and the seed of its orders when it interleaved.
struct Spreads {
    std::map<std::string, double> byTest; // by test id
    std::string seed;                     // empty without --interleave
};

// Runs the runner to its end, its lines thrown away.
void RunRunner(const std::string &runner, bool interleave, const std::string &exportFile) {
    std::vector<std::string> arguments{runner,     "--all", "--loops",       kLoops,
                                       "--repeat", kRepeat, "--export-json", exportFile};
    if (interleave) {
        arguments.emplace_back("--interleave");
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    if (spawned == 0) {
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(runner + " did not start and end cleanly");
    }
}

Spreads SpreadsOf(const std::filesystem::path &exportFile) {
    std::ifstream file(exportFile, std::ios::binary);
    const nlohmann::json exported = nlohmann::json::parse(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    std::map<std::string, std::vector<double>> averages;
    for (const nlohmann::json &entry : exported.at("benchmarks")) {
        if (entry.at("run_type") == "iteration") {
            averages[entry.at("run_name").get<std::string>()].push_back(
                entry.at("real_time").get<double>());
        }
    }
    Spreads spreads;
    for (const auto &[test, ofRuns] : averages) {
        spreads.byTest[test] = statistics::CoefficientOfVariation(ofRuns);
    }
    const nlohmann::json &context = exported.at("context");
    if (context.contains("interleave_seed")) {
        spreads.seed = std::to_string(context.at("interleave_seed").get<std::uint64_t>());
    }
    return spreads;
}

double MedianOverTests(const Spreads &spreads) {
    std::vector<double> values;
    for (const auto &[test, spread] : spreads.byTest) {
        values.push_back(spread);
    }
    return statistics::Median(values);
}

std::string Percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%%", fraction * 100);
    return text;
}

// Per test, the median over the rounds of its spread, in each order.
void PrintTests(const std::array<std::vector<Spreads>, 2> &measured) {
    std::printf("\n| Test | In catalogue order | Interleaved |\n|---|---|---|\n");
    for (const auto &[test, ignored] : measured[0].front().byTest) {
        std::array<std::string, 2> cells;
        for (std::size_t order = 0; order < 2; ++order) {
            std::vector<double> ofRounds;
            for (const Spreads &spreads : measured[order]) {
                ofRounds.push_back(spreads.byTest.at(test));
            }
            cells[order] = Percent(statistics::Median(ofRounds));
        }
        std::printf("| %s | %s | %s |\n", test.c_str(), cells[0].c_str(), cells[1].c_str());
    }
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS [RUNNER]]\n", argv[0]);
        return 2;
    }
    const std::string runner = argc > 2 ? argv[2] : OSTREL_RUNNER;
    const std::filesystem::path exportFile =
        std::filesystem::temp_directory_path() /
        ("bench-interleave-" + std::to_string(getpid()) + ".json");
    constexpr std::array<const char *, 2> kOrderNames{"catalogue order", "interleaved"};
    std::array<std::vector<Spreads>, 2> measured;
    std::printf("Each test's relative standard deviation of its %s run averages (--all --loops "
                "%s), the median over the tests:\n\n"
                "| Round | Order | Seed | Median over the tests | Lowest | Highest |\n"
                "|---|---|---|---|---|---|\n",
                kRepeat, kLoops);
    try {
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < 2; ++k) {
                const std::size_t order = (static_cast<std::size_t>(round) + k) % 2;
                RunRunner(runner, order == 1, exportFile.string());
                const Spreads spreads = SpreadsOf(exportFile);
                measured[order].push_back(spreads);
                std::vector<double> values;
                for (const auto &[test, spread] : spreads.byTest) {
                    values.push_back(spread);
                }
                const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
                std::printf("| %d | %s | %s | %s | %s | %s |\n", round + 1, kOrderNames[order],
                            spreads.seed.empty() ? "-" : spreads.seed.c_str(),
                            Percent(MedianOverTests(spreads)).c_str(), Percent(*lowest).c_str(),
                            Percent(*highest).c_str());
                std::fflush(stdout);
            }
        }
    } catch (const std::exception &error) {
        std::filesystem::remove(exportFile);
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::filesystem::remove(exportFile);
    PrintTests(measured);
    std::array<std::vector<double>, 2> medians;
    for (std::size_t order = 0; order < 2; ++order) {
        for (const Spreads &spreads : measured[order]) {
            medians[order].push_back(MedianOverTests(spreads));
        }
    }
    std::printf("\nMedian over the tests, median of the %d rounds: catalogue order %s, "
                "interleaved %s\n",
                rounds, Percent(statistics::Median(medians[0])).c_str(),
                Percent(statistics::Median(medians[1])).c_str());
    return 0;
}
