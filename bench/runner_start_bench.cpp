// The headless runner's start: from the start of its process to its end
// for `ostrel-speedtest-cli --version`, against a C++ program that prints
// one line and links nothing of the project's. What the runner loads at
// every start (its libraries, their relocations, its static set-up) is the
// difference; the device library and the picture's painter are loaded
// later, only by a run that needs them. Each round starts both in turn,
// alternating which goes first, and ratios are taken per round.
//
// Usage: bench-runner-start [ROUNDS [RUNNER]]
//   ROUNDS: default 200, after 20 unrecorded rounds; RUNNER: another build
//   of the runner to time in place of this build's.
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kWarmUpRounds = 20;
constexpr int kDefaultRounds = 200;

// Milliseconds from just before the process is created to its end, its
// output thrown away.
double MillisecondsToEnd(const std::vector<const char *> &command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> arguments;
    for (const char *argument : command) {
        arguments.push_back(const_cast<char *>(argument));
    }
    arguments.push_back(nullptr);
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned =
        posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    int status = 0;
    if (spawned == 0) {
        waitpid(child, &status, 0);
    }
    const auto stop = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(std::string(command[0]) + " did not start and end cleanly");
    }
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS [RUNNER]]\n", argv[0]);
        return 2;
    }
    const std::array<std::vector<const char *>, 2> commands{
        {{argc > 2 ? argv[2] : OSTREL_RUNNER, "--version"}, {OSTREL_RUNNER_START_PROBE}}};
    std::array<std::vector<double>, 2> times;
    try {
        for (int round = -kWarmUpRounds; round < rounds; ++round) {
            const std::size_t first = static_cast<std::size_t>(round + kWarmUpRounds) % 2;
            for (std::size_t k = 0; k < commands.size(); ++k) {
                const std::size_t which = (first + k) % commands.size();
                const double time = MillisecondsToEnd(commands[which]);
                if (round >= 0) {
                    times[which].push_back(time);
                }
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    bench::Comparison row = bench::Compare(
        "6. Runner start: process start to end of `ostrel-speedtest-cli --version`, against a C++ "
        "program that prints one line",
        "ms", times[0], times[1]);
    row.goal = "<= 1.3x";
    row.met = row.ratio.median <= 1.3;
    row.note = std::to_string(rounds) + " rounds, ratios per round, the order alternating";
    bench::PrintRow(row);
    return 0;
}
