/*
 * Reports processors, scheduling, locked memory, frequency scaling and load from the text files of
 * /proc and /sys, and changes affinity, priority and memory locking through system calls. Reading
 * goes from a whole file to a field to a number, and a file that cannot be read leaves its values
 * empty, zero or absent instead of failing the report. For a change, StartSaving clears the record
 * `saved`, then Apply hands each request to a helper that notes the old value there and raises a
 * flag once the system has agreed. PutBackSaved acts on raised flags alone, until ForgetSaved
 * clears them. The reading side does not use `saved`.
 */
#include "platform/counter.h"
#include "platform/machine_state.h"
#include "platform/machine_state_platform.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace platform {

namespace fs = std::filesystem;

namespace {

// A small file of /proc or /sys whole; empty when it cannot be read.
std::string FileText(const fs::path &file) {
    // A stream that failed to open yields no characters, so a missing file and an empty one look
    // the same to the callers.
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Skips leading blanks, then takes the longest number at the front and ignores what follows: "128
// kB" gives 128, and "0.52 0.58 0.59" gives 0.52 as a double. Text without a number, or a number
// too large for the type, gives nothing.
template <typename Number> std::optional<Number> NumberFrom(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

// The kernel's list of processors: "0-3,5,8-9".
std::vector<unsigned> ProcessorList(std::string_view text) {
    std::vector<unsigned> processors;
    // Takes one item per turn. For "0-3,5" the first comma is at 3, so the item "0-3" adds 0 to 3
    // and four characters go; then "5" has no dash, so it is both first and last.
    while (!text.empty()) {
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = NumberFrom<unsigned>(item.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : NumberFrom<unsigned>(item.substr(dash + 1));
        // An item that does not parse or runs backwards is skipped and the rest of the list still
        // counts. The limit on the width keeps a malformed range from filling memory.
        if (first && last && *first <= *last && *last - *first < CPU_SETSIZE) {
            for (unsigned processor = *first; processor <= *last; ++processor) {
                processors.push_back(processor);
            }
        }
        // Without a further comma, `comma` is the text's size, so one past it must be cut back:
        // remove_prefix may not go beyond the end.
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return processors;
}

// The value of a "Name:\tvalue" line of a /proc status file.
std::string_view StatusField(std::string_view status, std::string_view name) {
    // The line break in front ties the name to the start of a line, and the colon keeps
    // "Cpus_allowed" from matching "Cpus_allowed_list". Callers put a line break before the file's
    // text so that its first line can match too.
    const std::string key = "\n" + std::string(name) + ":";
    const std::size_t at = status.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    // The result is a view into `status`, so the caller's string must outlive it.
    const std::size_t start = at + key.size();
    const std::size_t end = std::min(status.find('\n', start), status.size());
    std::string_view value = status.substr(start, end - start);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    return value;
}

// A policy without a case here is shown by its number, so 6 becomes "policy 6".
std::string PolicyName(int policy) {
    switch (policy) {
    case SCHED_OTHER:
        return "SCHED_OTHER";
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    case SCHED_BATCH:
        return "SCHED_BATCH";
    case SCHED_IDLE:
        return "SCHED_IDLE";
    default:
        return "policy " + std::to_string(policy);
    }
}

// The policy and priority from /proc/<thread>/stat: after the command's
// name in parentheses (which may hold anything), field 19 is the nice
// value, 40 the real-time priority, 41 the policy.
void ReadScheduling(std::string_view stat, MachineState &state) {
    // The last parenthesis is the one that ends the name, since the name itself may hold some: in
    // "7 (a) b) S 1" the fields start at "S".
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) {
        return;
    }
    std::istringstream fields{std::string(stat.substr(close + 1))};
    std::vector<std::string> after(std::istream_iterator<std::string>(fields),
                                   std::istream_iterator<std::string>{});
    constexpr std::size_t kFirst = 3; // the state, right after the name
    // Fields count from 1 and `after` begins with field 3, so field n is at n - 3: the nice value
    // at 16, the real-time priority at 37, the policy at 38.
    constexpr std::size_t kNice = 19 - kFirst;
    // Within this function the name hides the header's kRealtimePriority: here it is an index, not
    // the priority to set.
    constexpr std::size_t kRealtimePriority = 40 - kFirst;
    constexpr std::size_t kPolicy = 41 - kFirst;
    // The policy has the highest index of the three, so this one check covers them all. A shorter
    // line leaves `state` as it was.
    if (after.size() <= kPolicy) {
        return;
    }
    const int policy = NumberFrom<int>(after[kPolicy]).value_or(SCHED_OTHER);
    const bool realtime = policy == SCHED_FIFO || policy == SCHED_RR;
    state.scheduling = PolicyName(policy);
    state.priority = NumberFrom<int>(after[realtime ? kRealtimePriority : kNice]).value_or(0);
}

// Processors without a governor file are left out, so the result may be shorter than `processors`:
// match entries by their `processor`, not by position.
std::vector<FrequencyScaling> ReadScaling(const fs::path &root,
                                          const std::vector<unsigned> &processors) {
    std::vector<FrequencyScaling> scaling;
    for (const unsigned processor : processors) {
        const fs::path folder =
            root / "sys/devices/system/cpu" / ("cpu" + std::to_string(processor)) / "cpufreq";
        std::string governor = FileText(folder / "scaling_governor");
        // The file's text ends in a line break, which would otherwise keep the name from comparing
        // equal to "performance".
        while (!governor.empty() && (governor.back() == '\n' || governor.back() == ' ')) {
            governor.pop_back();
        }
        if (governor.empty()) {
            continue; // not exposed (a virtual machine, no driver)
        }
        const auto kHz = [&](const char *name) {
            return NumberFrom<std::int64_t>(FileText(folder / name)).value_or(0);
        };
        // The values go in by position and must keep the order in which FrequencyScaling declares
        // its members.
        scaling.push_back({processor, governor, kHz("scaling_min_freq"), kHz("scaling_max_freq"),
                           kHz("cpuinfo_max_freq")});
    }
    return scaling;
}

} // namespace

MachineState ReadMachineState(const fs::path &root) {
    MachineState state;
    state.processorCount = static_cast<unsigned>(
        ProcessorList(FileText(root / "sys/devices/system/cpu/online")).size());
    // Stays a named string because the fields taken from it below are views into it.
    const std::string status = "\n" + FileText(root / "proc/thread-self/status");
    state.processors = ProcessorList(StatusField(status, "Cpus_allowed_list"));
    // With no list of online processors, the allowed ones stand for the whole machine, and
    // Pinned() then says no.
    if (state.processorCount == 0) {
        state.processorCount = static_cast<unsigned>(state.processors.size());
    }
    // The line reads like "0 kB" when nothing is locked; an absent line counts as 0 too.
    state.memoryLocked = NumberFrom<long>(StatusField(status, "VmLck")).value_or(0) > 0;
    ReadScheduling(FileText(root / "proc/thread-self/stat"), state);
    state.scaling = ReadScaling(root, state.processors);
    state.loadAverage = NumberFrom<double>(FileText(root / "proc/loadavg"));
    state.counterFrequency = CounterFrequency();
    return state;
}

namespace {

// What was in effect before the runs, kept where the interruption's
// handler can put it back with nothing but system calls.
struct Saved {
    // Each flag says that the values after it were in effect before a change that succeeded; while
    // it is false they mean nothing to PutBackSaved.
    bool affinity = false;
    cpu_set_t mask{};
    bool nice = false;
    int niceValue = 0;
    bool scheduler = false;
    int policy = SCHED_OTHER;
    sched_param parameters{};
    bool memoryLocked = false;
};
Saved saved;

std::string Reason(int error) {
    return std::strerror(error);
}

std::optional<Problem> Pin(unsigned processor) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return Problem{"--cpu " + std::to_string(processor) +
                       ": the processors this process may use cannot be read: " + Reason(errno)};
    }
    // Collected up front because both refusals below name the processors that could be given
    // instead.
    std::vector<unsigned> usable;
    for (unsigned each = 0; each < CPU_SETSIZE; ++each) {
        if (CPU_ISSET(each, &allowed)) {
            usable.push_back(each);
        }
    }
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    const std::string asked =
        "--cpu " + std::to_string(processor) + ": processor " + std::to_string(processor);
    // This must come before CPU_ISSET and CPU_SET, as a cpu_set_t has no place for a number from
    // CPU_SETSIZE up. Where sysconf cannot tell the count, it returns -1 and only the set's size
    // limits the number.
    if (processor >= CPU_SETSIZE || (configured > 0 && processor >= configured)) {
        return Problem{asked + " does not exist: this machine has processors 0 to " +
                       std::to_string(configured - 1) + "; give one of " +
                       ProcessorListText(usable)};
    }
    if (!CPU_ISSET(processor, &allowed)) {
        return Problem{asked + " is not one this process may use (offline, or left out by " +
                       "its affinity or cpuset, as taskset sets it); give one of " +
                       ProcessorListText(usable)};
    }
    // The mask is stored before the call and the flag raised after it, so a raised flag has a
    // complete mask behind it and a refused pin leaves nothing to put back.
    saved.mask = allowed;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        return Problem{asked + " was refused: " + Reason(errno)};
    }
    saved.affinity = true;
    return std::nullopt;
}

std::optional<Problem> RaiseNice() {
    // getpriority may return -1 as a true nice value, so only errno, cleared beforehand, tells an
    // error from a result.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    // Lower nice values mean higher priority: from 0 the process goes to -10 and 0 is saved, while
    // one started at -15 stays there with nothing saved.
    if (errno != 0 || current <= kHighNiceValue) {
        return std::nullopt; // already as high or higher: left so
    }
    if (setpriority(PRIO_PROCESS, 0, kHighNiceValue) != 0) {
        return Problem{"--priority high (nice " + std::to_string(kHighNiceValue) +
                       ") was refused: " + Reason(errno) +
                       "; run as root, give the program CAP_SYS_NICE, or raise this user's "
                       "nice limit ('nice' in /etc/security/limits.conf)"};
    }
    saved.nice = true;
    saved.niceValue = current;
    return std::nullopt;
}

// Whether this process may lock more memory than its limit: CAP_IPC_LOCK
// (bit 14 of the effective set).
bool MayLockAnyAmount() {
    const std::string status = "\n" + FileText("/proc/self/status");
    std::uint64_t capabilities = 0;
    const std::string_view field = StatusField(status, "CapEff");
    // The kernel writes the set in hexadecimal without a prefix, hence base 16. Bit 14 is 0x4000,
    // so "0000000000004000" says yes; a missing field leaves 0, which says no.
    std::from_chars(field.data(), field.data() + field.size(), capabilities, 16);
    constexpr std::uint64_t kIpcLock = std::uint64_t{1} << 14;
    return (capabilities & kIpcLock) != 0;
}

std::optional<Problem> LockMemory() {
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    const std::string refused = "--priority realtime could not lock the process's memory: ";
    const std::string remedy = "; run as root, give the program CAP_IPC_LOCK, or lift this "
                               "user's locked-memory limit ('memlock unlimited' in "
                               "/etc/security/limits.conf, ulimit -l unlimited)";
    // Checked before locking because mlockall can succeed under a limit and the failure would then
    // come later, in the middle of a run.
    if (limit.rlim_cur != RLIM_INFINITY && !MayLockAnyAmount()) {
        // Locked within a limit, the run's later allocations would fail.
        return Problem{refused + "the limit is " + std::to_string(limit.rlim_cur / 1024) +
                       " KiB (ulimit -l)" + remedy};
    }
    // MCL_CURRENT covers what is mapped now, MCL_FUTURE whatever is mapped afterwards, so memory
    // allocated during the runs is locked as well.
    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) {
        return Problem{refused + Reason(errno) + remedy};
    }
    saved.memoryLocked = true;
    return std::nullopt;
}

std::optional<Problem> MakeRealtime() {
    // Policy and parameters are saved together, since sched_setscheduler needs both to restore
    // them.
    saved.policy = sched_getscheduler(0);
    sched_getparam(0, &saved.parameters);
    sched_param realtime{};
    realtime.sched_priority = kRealtimePriority;
    if (sched_setscheduler(0, SCHED_FIFO, &realtime) != 0) {
        return Problem{"--priority realtime (SCHED_FIFO, priority " +
                       std::to_string(kRealtimePriority) + ") was refused: " + Reason(errno) +
                       "; run as root, give the program CAP_SYS_NICE, or allow this user "
                       "real-time priorities ('rtprio' in /etc/security/limits.conf)"};
    }
    // Raised before LockMemory so that, if the lock is refused, the record already holds the
    // policy change to put back.
    saved.scheduler = true;
    return LockMemory();
}

} // namespace

namespace machine {

// Belongs before Apply: a flag left from an earlier record would make PutBackSaved restore values
// that are out of date.
void StartSaving() noexcept {
    saved = Saved{};
}

void PutBackSaved() noexcept {
    // Undoes the steps in the reverse of the order in which Apply takes them. The flags stay
    // raised, so a call that interrupts another repeats the same calls with the same values and
    // ends in the same state.
    if (saved.memoryLocked) {
        munlockall();
    }
    if (saved.scheduler) {
        sched_setscheduler(0, saved.policy, &saved.parameters);
    }
    if (saved.nice) {
        setpriority(PRIO_PROCESS, 0, saved.niceValue);
    }
    if (saved.affinity) {
        sched_setaffinity(0, sizeof saved.mask, &saved.mask);
    }
}

void ForgetSaved() noexcept {
    // The record owns no resource here, so clearing it is enough; PutBackSaved does nothing
    // afterwards.
    saved = Saved{};
}

// Stops at the first refusal and undoes nothing itself: the steps already taken stay recorded in
// `saved` for PutBackSaved.
std::optional<Problem> Apply(const MachineRequest &request) {
    if (request.processor) {
        if (auto problem = Pin(*request.processor)) {
            return problem;
        }
    }
    if (request.priority == RunPriority::high) {
        if (auto problem = RaiseNice()) {
            return problem;
        }
    } else if (request.priority == RunPriority::realtime) {
        if (auto problem = MakeRealtime()) {
            return problem;
        }
    }
    // Comes last, so a pin or priority asked for along with it is already in effect and recorded
    // when this refusal is returned.
    if (request.timerResolutionMs) {
        return Problem{"--timer-resolution is for Windows only"};
    }
    return std::nullopt;
}

} // namespace machine

} // namespace platform
