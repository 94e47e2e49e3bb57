#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sched.h>

// The runner started as a process of its own and waited for (POSIX: fork,
// wait4), as the benchmarks of whole runs measure it.
namespace bench {

struct RunnerLaunch {
    std::vector<std::string> arguments;  // the program first
    bool withoutLatency = false;         // KORVAN_SIM_LATENCY=none
    std::optional<cpu_set_t> processors; // the processors it may use
};

// What the process took. Its standard output goes to /dev/null.
struct RunnerProcess {
    int status = -1;       // its exit status, 128 + the signal that ended it
    double seconds = 0;    // wall clock, from its start to its end
    double cpuSeconds = 0; // user and system time
    double peakMiB = 0;    // maximum resident set
};

RunnerProcess RunProcess(const RunnerLaunch &launch);

} // namespace bench
