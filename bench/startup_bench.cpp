// Window start-up: from the start of a process to its window first painted,
// on the offscreen platform, for three programs:
//   - the window program,
//   - the baseline, the smallest Qt program that shows a window with text
//     (a "Hello world!" button),
//   - an empty Qt window, with no text, for comparison.
// Each round starts all three once, in rotating order, so that a slow spell
// of the machine falls on all of them; the ratios are taken per round.
//
// Usage: bench-startup [ROUNDS]   (default 15, after 2 unrecorded rounds)
#include "bench/bench_support.h"
#include "bench/first_paint_signal.h"

#include <poll.h>
#include <signal.h>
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

constexpr int kWarmUpRounds = 2;
constexpr int kDefaultRounds = 15;
constexpr int kShownTimeoutMs = 20000;

// Starts the probe and returns the milliseconds from just before the
// process is created to the byte that says its window has been painted.
// Waits for the probe to end, outside the measured time.
double MillisecondsToShown(const char *probe) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], bench::kShownDescriptor);

    char *arguments[] = {const_cast<char *>(probe), nullptr};
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&child, probe, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error(std::string("cannot start ") + probe);
    }

    pollfd shown{pipeEnds[0], POLLIN, 0};
    char byte = 0;
    const bool signalled =
        poll(&shown, 1, kShownTimeoutMs) == 1 && read(pipeEnds[0], &byte, 1) == 1;
    const auto stop = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    if (!signalled) {
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!signalled) {
        throw std::runtime_error(std::string(probe) + " never showed its window");
    }
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

void PrintTimes(const char *name, const std::vector<double> &times) {
    std::printf("%-28s", name);
    for (const double time : times) {
        std::printf(" %6.1f", time);
    }
    std::printf("  ms\n");
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
        return 2;
    }
    // The window on the offscreen platform, on the simulator's default
    // timing, as a user without hardware starts it.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    bench::UseSimulatorLatency("usb-high-speed");
    // Without it every probe warns on standard error and picks a folder of
    // its own; with one private folder they all start alike and quietly.
    char runtimeFolder[] = "/tmp/ostrel-bench-startup-XXXXXX";
    const bool ownRuntimeFolder =
        std::getenv("XDG_RUNTIME_DIR") == nullptr && mkdtemp(runtimeFolder) != nullptr;
    if (ownRuntimeFolder) {
        setenv("XDG_RUNTIME_DIR", runtimeFolder, 1);
    }

    // The probes and what each round measured, in that order.
    const std::array<const char *, 3> probes{OSTREL_WINDOW_PROBE, OSTREL_MINIMAL_PROBE,
                                             OSTREL_EMPTY_PROBE};
    std::array<std::vector<double>, 3> times;
    try {
        for (int round = -kWarmUpRounds; round < rounds; ++round) {
            const std::size_t first = static_cast<std::size_t>(round + kWarmUpRounds);
            for (std::size_t k = 0; k < probes.size(); ++k) {
                const std::size_t probe = (first + k) % probes.size();
                const double time = MillisecondsToShown(probes[probe]);
                if (round >= 0) {
                    times[probe].push_back(time);
                }
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (ownRuntimeFolder) {
        rmdir(runtimeFolder);
    }
    const std::vector<double> &window = times[0];
    const std::vector<double> &minimal = times[1];
    const std::vector<double> &empty = times[2];

    std::printf("Process start to window painted, per round:\n");
    PrintTimes("window program", window);
    PrintTimes("minimal Qt window program", minimal);
    PrintTimes("empty Qt window", empty);

    bench::TComparison row = bench::Compare(
        "4. Window start-up: process start to window painted (offscreen), against a minimal Qt "
        "window program with text",
        "ms", window, minimal);
    row.Goal = "<= 1.3x";
    row.Met = row.Ratio.Median <= 1.3;
    const bench::TComparison againstEmpty = bench::Compare("", "ms", window, empty);
    char note[300];
    std::snprintf(note, sizeof note,
                  "%d rounds; the ratio is the median of the rounds' ratios. Against an empty Qt "
                  "window (no text, no font database) of %.5g ms [%.5g, %.5g]: ratio %.4f "
                  "[%.4f, %.4f]",
                  rounds, againstEmpty.Baseline.Median, againstEmpty.Baseline.Min,
                  againstEmpty.Baseline.Max, againstEmpty.Ratio.Median, againstEmpty.Ratio.Min,
                  againstEmpty.Ratio.Max);
    row.Note = note;
    bench::PrintRow(row);
    return 0;
}
