#pragma once

#include "platform/expected.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The state of the machine that a timed call shares the processor with:
// read before the runs, for the user and the exports, and set for the runs
// (processor, priority, timer resolution), put back after them.
namespace platform {

// A processor's frequency scaling, where the system exposes it (Linux:
// /sys/devices/system/cpu/cpuN/cpufreq). Frequencies in kHz; 0 where the
// file is missing.
struct FrequencyScaling {
    unsigned processor = 0;
    std::string governor; // "performance", "powersave", "schedutil", ...
    std::int64_t minimumKHz = 0;
    std::int64_t maximumKHz = 0;
    std::int64_t hardwareMaximumKHz = 0;

    // The clock stays at the processor's maximum: the performance governor
    // (up to the hardware's maximum where known), or a floor set at it.
    bool FixedAtMaximum() const;
};

// Windows's timer resolution in milliseconds: what `Sleep` and the
// scheduler's tick go by now, and the finest and coarsest the system
// allows.
struct TimerResolution {
    double currentMs = 0;
    double finestMs = 0;
    double coarsestMs = 0;
};

struct MachineState {
    unsigned processorCount = 0;      // the machine's processors (online)
    std::vector<unsigned> processors; // those the runs may use, ascending
    // How the runs are scheduled. Linux: the policy ("SCHED_OTHER",
    // "SCHED_FIFO", ...) and its priority, the nice value for the normal
    // policies, the real-time priority for SCHED_FIFO and SCHED_RR.
    // Windows: the process's priority class ("normal", "high", "realtime",
    // ...) and the thread's priority (0 normal, 15 time-critical).
    std::string scheduling;
    int priority = 0;
    bool memoryLocked = false;             // Linux: the process's memory locked (VmLck)
    std::vector<FrequencyScaling> scaling; // of `processors`, where exposed
    std::optional<double> loadAverage;     // over the last minute (Linux)
    std::int64_t counterFrequency = 0;     // of platform::CounterFrequency, ticks per second
    std::optional<TimerResolution> timerResolution; // Windows, where the system says it

    // The runs may use fewer processors than the machine has.
    bool Pinned() const { return processors.size() < processorCount; }
};

// Processors as the kernel lists them: "0-3,5" for 0, 1, 2, 3 and 5
// (ascending).
std::string ProcessorListText(const std::vector<unsigned> &processors);

// The state of this process, on this thread (the one that runs the tests).
// POSIX: `root` is where /proc and /sys are found, for the tests; Windows
// reads the system's calls and takes no notice of it.
MachineState ReadMachineState(const std::filesystem::path &root = "/");

enum class RunPriority { normal, high, realtime };

// What the user asks of the machine for the runs.
struct MachineRequest {
    std::optional<unsigned> processor;          // the one to pin the runs to
    RunPriority priority = RunPriority::normal; // normal: as the process started
    std::optional<unsigned> timerResolutionMs;  // Windows only
};

// What each priority is made of here, for the manual's and the messages'
// words. Linux: high is this nice value; realtime SCHED_FIFO at this
// priority with the process's memory locked.
inline constexpr int kHighNiceValue = -10;
inline constexpr int kRealtimePriority = 10;

// What was set for the runs: put back when it ends (and, through
// platform/interruption.h, when an interruption ends the process).
class MachineSetForRuns {
public:
    MachineSetForRuns() = default; // nothing set
    MachineSetForRuns(MachineSetForRuns &&other) noexcept;
    MachineSetForRuns &operator=(MachineSetForRuns &&other) noexcept;
    MachineSetForRuns(const MachineSetForRuns &) = delete;
    MachineSetForRuns &operator=(const MachineSetForRuns &) = delete;
    ~MachineSetForRuns() { PutBack(); }

    // Puts back what was set; then nothing is.
    void PutBack() noexcept;

private:
    friend Expected<MachineSetForRuns> SetForRuns(const MachineRequest &request);
    bool active_ = false;
};

// Sets what `request` asks for this thread and process. What the system
// refuses (no such processor, one this process may not use, no permission
// for the priority) is the problem, with its reason and what to do;
// whatever was set before the refusal is put back first. Only one may be
// in effect at a time.
Expected<MachineSetForRuns> SetForRuns(const MachineRequest &request);

} // namespace platform
