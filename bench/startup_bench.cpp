// Window start-up: from the start of a process to its window first painted,
// on the offscreen platform, for the window program (its own start,
// ui::RunWindowProgram) against two baselines:
//   a. a minimal Qt program showing a window of the same size with one line
//      of text. The size is the window program's, which its layout fixes,
//      and the backing store of a window costs in proportion to its area;
//      text makes the toolkit load its font database, as any window with
//      text does;
//   b. the classic minimal Qt program, a "Hello world!" button at its own
//      small size;
// and, to show the floor, an empty window of the same size with no text.
// Each round starts every probe once, in rotating order, so that a slow
// spell of the machine falls on all of them; ratios are taken per round.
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

struct Probe {
    const char *name;
    const char *path;
    std::vector<double> times; // per round, in milliseconds
};

void PrintTimes(const Probe &probe) {
    std::printf("%-34s", probe.name);
    for (const double time : probe.times) {
        std::printf(" %6.1f", time);
    }
    std::printf("  ms\n");
}

// "against NAME of T ms [min, max]: ratio R [min, max]"
std::string AgainstText(const Probe &window, const Probe &other) {
    const bench::Comparison comparison = bench::Compare("", "ms", window.times, other.times);
    char text[200];
    std::snprintf(text, sizeof text, "against %s of %.5g ms [%.5g, %.5g]: ratio %.4f [%.4f, %.4f]",
                  other.name, comparison.baseline.median, comparison.baseline.min,
                  comparison.baseline.max, comparison.ratio.median, comparison.ratio.min,
                  comparison.ratio.max);
    return text;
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

    std::array<Probe, 4> probes{{
        {"window program", OSTREL_WINDOW_PROBE, {}},
        {"minimal Qt window, same size, text", OSTREL_MINIMAL_PROBE, {}},
        {"\"Hello world!\" button, own size", OSTREL_HELLO_PROBE, {}},
        {"empty Qt window, same size", OSTREL_EMPTY_PROBE, {}},
    }};
    try {
        for (int round = -kWarmUpRounds; round < rounds; ++round) {
            const int roundsDone = round + kWarmUpRounds;
            const auto first = static_cast<std::size_t>(roundsDone);
            for (std::size_t k = 0; k < probes.size(); ++k) {
                Probe &probe = probes[(first + k) % probes.size()];
                const double time = MillisecondsToShown(probe.path);
                if (round >= 0) {
                    probe.times.push_back(time);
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

    std::printf("Process start to window painted, per round:\n");
    for (const Probe &probe : probes) {
        PrintTimes(probe);
    }

    // The goal applies to both baselines; the empty window shows the floor.
    const Probe &window = probes[0];
    const std::array<const char *, 2> items{
        "4a. Window start-up: process start to window painted (offscreen), against a minimal Qt "
        "window program of the same size with one line of text",
        "4b. Window start-up, as 4a, against the classic minimal Qt program: a \"Hello world!\" "
        "button at its own size"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        bench::Comparison row = bench::Compare(items[i], "ms", window.times, probes[i + 1].times);
        row.goal = "<= 1.3x";
        row.met = row.ratio.median <= 1.3;
        if (i + 1 == items.size()) {
            row.note = std::to_string(rounds) + " rounds, ratios per round; the window program " +
                       AgainstText(window, probes[3]);
        }
        bench::PrintRow(row);
    }
    return 0;
}
