/*
 * Forks a child that applies the launch settings to itself and becomes the program, while the
 * parent times it and reads its resource usage from wait4.
 */
#include "bench/runner_process.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace bench {

namespace {

double SecondsOf(const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double SecondsOf(const timespec &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

} // namespace

RunnerProcess RunProcess(const RunnerLaunch &launch) {
    // A copy, because execv takes writable char pointers; argv points into these strings, so they
    // must stay unchanged until the exec.
    std::vector<std::string> arguments = launch.arguments;
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        // Set in the child only, so the benchmark's own process keeps its settings; they survive
        // the exec.
        if (launch.processors) {
            sched_setaffinity(0, sizeof *launch.processors, &*launch.processors);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (launch.withoutLatency) {
            setenv("KORVAN_SIM_LATENCY", "none", 1);
        }
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        // Reached only if execv fails; _exit avoids flushing stdio buffers inherited from the
        // parent a second time.
        _exit(127);
    }
    RunnerProcess process;
    if (child < 0) {
        // Status is still -1 here.
        return process;
    }
    int status = 0;
    rusage usage{};
    // The usage covers this child, not earlier ones as RUSAGE_CHILDREN would.
    if (wait4(child, &status, 0, &usage) != child) {
        return process;
    }
    timespec stop{};
    clock_gettime(CLOCK_MONOTONIC, &stop);
    // SIGKILL (9) gives 137.
    process.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    process.seconds = SecondsOf(stop) - SecondsOf(start);
    process.cpuSeconds = SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime);
    // Linux reports ru_maxrss in KiB: 51200 becomes 50 MiB.
    process.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return process;
}

} // namespace bench
