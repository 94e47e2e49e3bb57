/*
 * Checks what is read of the machine's state and what is set for the runs: processors, priority,
 * memory locking and timer resolution. Where a setting should succeed, the main pattern is to read
 * the state, hold the result of SetForRuns in an inner block, read again inside it, and compare
 * once more after the block, whose end puts the earlier state back. On Linux the reading is also
 * tested against a folder of made-up proc and sys files. Steps that end a process or give up its
 * rights run in a forked child.
 */
#include "platform/counter.h"
#include "platform/interruption.h"
#include "platform/machine_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// After windows.h, whose types it takes.
#include <mmsystem.h>
#else
#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using platform::FrequencyScaling;
using platform::MachineRequest;
using platform::MachineState;
using platform::RunPriority;

// The defaults ask for normal priority and no timer resolution, so a test names just what it is
// about.
MachineRequest Asking(std::optional<unsigned> processor, RunPriority priority = RunPriority::normal,
                      std::optional<unsigned> timerResolutionMs = std::nullopt) {
    MachineRequest request;
    request.processor = processor;
    request.priority = priority;
    request.timerResolutionMs = timerResolutionMs;
    return request;
}

TEST(FrequencyScaling, IsFixedAtTheMaximumOnlyWhenTheClockCannotDrop) {
    struct Case {
        FrequencyScaling scaling;
        bool fixed;
    };
    // After the governor come the floor, the ceiling and the hardware's maximum, in kHz. Under
    // "performance" the ceiling has to reach the hardware's: 2000000 of 3600000 does not count.
    // Under "powersave" the floor has to as well, since a floor of 800000 leaves the clock room to
    // drop. Zeros are enough for "performance" but not for "userspace".
    const Case cases[] = {
        {{0, "performance", 800000, 3600000, 3600000}, true},
        {{0, "performance", 0, 0, 0}, true},                   // frequencies not exposed
        {{0, "performance", 800000, 2000000, 3600000}, false}, // its ceiling lowered
        {{0, "powersave", 3600000, 3600000, 3600000}, true},   // its floor at the maximum
        {{0, "powersave", 800000, 3600000, 3600000}, false},
        {{0, "schedutil", 800000, 3600000, 0}, false},
        {{0, "userspace", 0, 0, 0}, false},
    };
    for (const Case &each : cases) {
        EXPECT_EQ(each.scaling.FixedAtMaximum(), each.fixed)
            << each.scaling.governor << " " << each.scaling.minimumKHz << " "
            << each.scaling.maximumKHz << " " << each.scaling.hardwareMaximumKHz;
    }
}

TEST(ProcessorListText, GivesRunsAsRanges) {
    EXPECT_EQ(platform::ProcessorListText({}), "");
    EXPECT_EQ(platform::ProcessorListText({3}), "3");
    // Two neighbours already make a range, so 7 and 8 give "7-8", while 5 stands alone.
    EXPECT_EQ(platform::ProcessorListText({0, 1, 2, 3, 5, 7, 8}), "0-3,5,7-8");
}

TEST(MachineState, OfThisProcessHasItsProcessorsAndCounter) {
    const MachineState state = platform::ReadMachineState();
    EXPECT_FALSE(state.processors.empty());
    // At least, not equal: the count is of the machine, and the list may be cut down by an
    // affinity set from outside.
    EXPECT_GE(state.processorCount, state.processors.size());
    // Other tests rely on this order when they take front() and back() as the lowest and the
    // highest processor.
    EXPECT_TRUE(std::is_sorted(state.processors.begin(), state.processors.end()));
    EXPECT_EQ(state.counterFrequency, platform::CounterFrequency());
    EXPECT_FALSE(state.scheduling.empty());
}

// The first processor this thread may use.
unsigned FirstProcessor() {
    // Needs a list that is not empty, as front() of an empty vector is undefined.
    return platform::ReadMachineState().processors.front();
}

TEST(MachineSetForRuns, PinsToTheProcessorAndPutsBackTheProcessorsBefore) {
    const MachineState before = platform::ReadMachineState();
    // Where there are several processors, the last one is never processor 0, so a setting that
    // ignored the number would show.
    const unsigned processor = before.processors.back();
    {
        // Has to end with the block: its destructor restores the processors that the check after
        // the block compares.
        platform::Expected<platform::MachineSetForRuns> set =
            platform::SetForRuns(Asking(processor));
        // The streamed part is evaluated only when the assertion fails, so Error() is not called
        // on a success.
        ASSERT_TRUE(set) << set.Error().text;
        const MachineState pinned = platform::ReadMachineState();
        EXPECT_EQ(pinned.processors, std::vector<unsigned>{processor});
        // Pinned means fewer processors than the machine has; with a single processor, pinning to
        // it changes nothing.
        EXPECT_EQ(pinned.Pinned(), before.processorCount > 1);
    }
    EXPECT_EQ(platform::ReadMachineState().processors, before.processors);
}

TEST(MachineSetForRuns, RefusesAProcessorThatDoesNotExist) {
    const MachineState before = platform::ReadMachineState();
    const platform::Expected<platform::MachineSetForRuns> set = platform::SetForRuns(Asking(4095));
    ASSERT_FALSE(set);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins. The wording between this and the list of choices is left open.
    EXPECT_EQ(set.Error().text.rfind("--cpu 4095: processor 4095 does not exist: ", 0), 0U)
        << set.Error().text;
    EXPECT_NE(
        set.Error().text.find("; give one of " + platform::ProcessorListText(before.processors)),
        std::string::npos)
        << set.Error().text;
    EXPECT_EQ(platform::ReadMachineState().processors, before.processors);
}

TEST(MachineSetForRuns, RefusesWhatARefusalLeavesAsItWas) {
    // A processor and then a priority that cannot be had: the processor
    // set first is put back.
    const MachineState before = platform::ReadMachineState();
    {
        // The priority asked for here is normal; it is the timer resolution of 0 that is refused.
        // The processor is a valid one, so the refusal cannot come from it.
        const platform::Expected<platform::MachineSetForRuns> set =
            platform::SetForRuns(Asking(FirstProcessor(), RunPriority::normal, 0));
        ASSERT_FALSE(set);
    }
    EXPECT_EQ(platform::ReadMachineState().processors, before.processors);
}

TEST(UndoOnInterruption, RunsTheStepWhenAnInterruptionEndsTheProcess) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows runs the step in its console handler, which ends the process; "
                    "not tested in-process";
#else
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The lambda below captures nothing, so it can use the descriptor only from static storage.
    // The value is assigned on a line of its own because a static's initializer runs once per
    // process, and a repeated test would keep the old descriptor.
    static int writeEnd = -1;
    writeEnd = pipeEnds[1];
    // The signal has to end the process that raises it, which would otherwise be the test program
    // itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::RemoveFilesOnInterruption();
        // write may be called from a signal handler, unlike most of the library. The negation
        // before the cast to void quiets the warning about an unused result.
        platform::UndoOnInterruption([]() noexcept { (void)!write(writeEnd, "u", 1); });
        raise(SIGTERM);
        _exit(0); // not reached: the signal ends the process
    }
    // While the parent held its own writing end, the read below would wait forever if the child
    // wrote nothing.
    close(pipeEnds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char said = 0;
    EXPECT_EQ(read(pipeEnds[0], &said, 1), 1);
    close(pipeEnds[0]);
    EXPECT_EQ(said, 'u');
    // The step must not replace the ending: a child that reached _exit(0) would count as exited,
    // not as signalled.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
#endif
}

#ifndef _WIN32

// A /proc and /sys of our own making.
class FakeRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep test programs running side by side out
        // of each other's folder.
        root_ = fs::temp_directory_path() /
                ("ostrel-machine-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The file is named without a leading slash: joining an absolute path would replace root_ and
    // write to the real /proc or /sys.
    void Write(const std::string &file, const std::string &text) {
        const fs::path path = root_ / file;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Gives one processor its four cpufreq files. Each value ends in a newline, as the kernel
    // writes it, so a reader that did not strip it would report the governor as "powersave" plus a
    // newline.
    void Scaling(unsigned processor, const std::string &governor, const std::string &minimum,
                 const std::string &maximum, const std::string &hardware) {
        const std::string folder =
            "sys/devices/system/cpu/cpu" + std::to_string(processor) + "/cpufreq/";
        Write(folder + "scaling_governor", governor + "\n");
        Write(folder + "scaling_min_freq", minimum + "\n");
        Write(folder + "scaling_max_freq", maximum + "\n");
        Write(folder + "cpuinfo_max_freq", hardware + "\n");
    }

    fs::path root_;
};

// A thread's stat line: the command's name may hold spaces and ')'.
std::string Stat(int nice, int realtimePriority, int policy) {
    // These are the first three fields: the id, the name in parentheses and the state. The name is
    // "a) b (c)", so it ends at the last ')' of the line, and a reader that stops at the first one
    // counts every later field wrongly.
    std::string line = "4242 (a) b (c)) S";
    for (int field = 4; field <= 52; ++field) {
        // Fields count from 1: nice is 19, the real-time priority 40 and the policy 41. The others
        // hold their own number, so reading field 18 in place of 19 gives 18 and fails the check.
        const int value = field == 19   ? nice
                          : field == 40 ? realtimePriority
                          : field == 41 ? policy
                                        : field;
        line += " " + std::to_string(value);
    }
    return line + "\n";
}

TEST_F(FakeRoot, ReadsWhatProcAndSysSay) {
    Write("sys/devices/system/cpu/online", "0-3\n");
    // Two of the four online processors are allowed, which makes the state pinned, and a VmLck
    // above zero means that memory is locked.
    Write("proc/thread-self/status", "Name:\tx\nVmLck:\t    2048 kB\nCpus_allowed_list:\t1,3\n");
    // Under a real-time policy the priority reported is the real-time one, 10, and not the nice
    // value, 0.
    Write("proc/thread-self/stat", Stat(0, 10, SCHED_FIFO));
    Write("proc/loadavg", "4.25 3.10 2.00 5/321 4242\n");
    Scaling(1, "powersave", "800000", "3600000", "3600000");
    Scaling(3, "performance", "800000", "3600000", "3600000");
    Scaling(2, "powersave", "1", "1", "1"); // not one the runs may use

    const MachineState state = platform::ReadMachineState(root_);
    EXPECT_EQ(state.processorCount, 4U);
    EXPECT_EQ(state.processors, (std::vector<unsigned>{1, 3}));
    EXPECT_TRUE(state.Pinned());
    EXPECT_EQ(state.scheduling, "SCHED_FIFO");
    EXPECT_EQ(state.priority, 10);
    EXPECT_TRUE(state.memoryLocked);
    // Stops the test here on a wrong size, since the lines below index both entries.
    ASSERT_EQ(state.scaling.size(), 2U);
    EXPECT_EQ(state.scaling[0].processor, 1U);
    EXPECT_EQ(state.scaling[0].governor, "powersave");
    EXPECT_EQ(state.scaling[0].minimumKHz, 800000);
    EXPECT_EQ(state.scaling[1].governor, "performance");
    EXPECT_EQ(state.scaling[1].hardwareMaximumKHz, 3600000);
    ASSERT_TRUE(state.loadAverage);
    EXPECT_DOUBLE_EQ(*state.loadAverage, 4.25);
    EXPECT_FALSE(state.timerResolution);
}

TEST_F(FakeRoot, TakesTheNiceValueOfANormalPolicy) {
    // The two lines stand in the opposite order to the test above, so they have to be found by
    // name and not by position.
    Write("proc/thread-self/status", "Cpus_allowed_list:\t0-7\nVmLck:\t       0 kB\n");
    Write("proc/thread-self/stat", Stat(-10, 0, SCHED_OTHER));
    const MachineState state = platform::ReadMachineState(root_);
    EXPECT_EQ(state.scheduling, "SCHED_OTHER");
    EXPECT_EQ(state.priority, -10);
    EXPECT_FALSE(state.memoryLocked);
    // Without the online list, the processors the runs may use.
    EXPECT_EQ(state.processorCount, 8U);
    EXPECT_FALSE(state.Pinned());
}

// Each part that cannot be read is left out on its own: a stat line that ends too early gives no
// scheduling, a load that is no number gives no average, and an empty governor gives no scaling
// entry. The processors, which can be read, still come through.
TEST_F(FakeRoot, LeavesOutWhatIsNotExposed) {
    Write("sys/devices/system/cpu/online", "0-1\n");
    Write("proc/thread-self/status", "Cpus_allowed_list:\t0-1\n");
    Write("proc/thread-self/stat", "truncated (x) S 1 2\n");
    Write("proc/loadavg", "garbage\n");
    Write("sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "\n"); // empty
    const MachineState state = platform::ReadMachineState(root_);
    EXPECT_EQ(state.processors, (std::vector<unsigned>{0, 1}));
    EXPECT_TRUE(state.scaling.empty());
    EXPECT_FALSE(state.loadAverage);
    EXPECT_TRUE(state.scheduling.empty());
}

TEST(MachineSetForRuns, RefusesAProcessorThisThreadMayNotUse) {
    const MachineState before = platform::ReadMachineState();
    if (before.processors.size() < 2) {
        GTEST_SKIP() << "needs two processors to leave one out";
    }
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(before.processors.front(), &one);
    // Narrows this thread to its first processor, as taskset would, so that the last one exists
    // but is not allowed. A process id of 0 means the calling thread.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned other = before.processors.back();
    const platform::Expected<platform::MachineSetForRuns> set = platform::SetForRuns(Asking(other));
    // Restored before the assertions, because a failed ASSERT returns at once and would leave
    // later tests on one processor.
    sched_setaffinity(0, sizeof original, &original);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.Error().text, "--cpu " + std::to_string(other) + ": processor " +
                                    std::to_string(other) +
                                    " is not one this process may use (offline, or left out by "
                                    "its affinity or cpuset, as taskset sets it); give one of " +
                                    std::to_string(before.processors.front()));
}

TEST(MachineSetForRuns, RefusesTheTimerResolutionOnLinux) {
    // 1 ms is an ordinary value, so the refusal is about the system and not about the number.
    const platform::Expected<platform::MachineSetForRuns> set =
        platform::SetForRuns(Asking(std::nullopt, RunPriority::normal, 1));
    ASSERT_FALSE(set);
    EXPECT_EQ(set.Error().text, "--timer-resolution is for Windows only");
}

// Whether this process may take real-time priorities and lock its memory.
bool MayRunRealtime() {
    // Starts as zero, so if getrlimit fails the answer rests on the user id alone. The soft limit
    // is compared, as it is the one the kernel enforces.
    rlimit limit{};
    getrlimit(RLIMIT_RTPRIO, &limit);
    return geteuid() == 0 || limit.rlim_cur >= platform::kRealtimePriority;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(MachineSetForRuns, RaisesThePriorityAndPutsItBack) {
    struct Case {
        RunPriority priority;
        std::string scheduling;
        int priorityValue;
        bool memoryLocked;
    };
    // High keeps the normal policy and changes only the nice value; realtime changes the policy
    // and locks the memory as well.
    const Case cases[] = {
        {RunPriority::high, "SCHED_OTHER", platform::kHighNiceValue, false},
        {RunPriority::realtime, "SCHED_FIFO", platform::kRealtimePriority, true},
    };
    if (!MayRunRealtime()) {
        GTEST_SKIP() << "needs root, or real-time priorities allowed to this user";
    }
    const MachineState before = platform::ReadMachineState();
    for (const Case &each : cases) {
        {
            platform::Expected<platform::MachineSetForRuns> set =
                platform::SetForRuns(Asking(std::nullopt, each.priority));
            ASSERT_TRUE(set) << set.Error().text;
            const MachineState raised = platform::ReadMachineState();
            EXPECT_EQ(raised.scheduling, each.scheduling);
            EXPECT_EQ(raised.priority, each.priorityValue);
            // The address sanitizer makes mlockall succeed without locking
            // anything (its shadow memory would not fit): the state read
            // back, from the kernel, then says unlocked.
            EXPECT_EQ(raised.memoryLocked, each.memoryLocked && !kAddressSanitizer);
        }
        // Read after each case, so the second case starts from the restored state and a failure
        // shows which setting was not undone.
        const MachineState after = platform::ReadMachineState();
        EXPECT_EQ(after.scheduling, before.scheduling);
        EXPECT_EQ(after.priority, before.priority);
        EXPECT_EQ(after.memoryLocked, before.memoryLocked);
    }
}

// What SetForRuns says in a child process that may not raise its priority:
// a user other than root, with no real-time priority allowed.
std::string RefusalWithoutPermission(RunPriority priority) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    // Giving up root cannot be undone, so it is done in a child, which sends the text back through
    // the pipe.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        // A nice limit of 0 allows no value below 20 - 0 = 20, so no raise is possible without the
        // privilege.
        setrlimit(RLIMIT_NICE, &none);
        // The group goes first: once the user is no longer root, setgid would be refused. On
        // failure the child writes nothing, and the empty text fails the caller's comparison.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(1);
        }
        const platform::Expected<platform::MachineSetForRuns> set =
            platform::SetForRuns(Asking(std::nullopt, priority));
        // An unexpected success is sent as "set", so it shows up in the comparison.
        const std::string text = set ? "set" : set.Error().text;
        (void)!write(pipeEnds[1], text.data(), text.size());
        // Leaves without running exit handlers or flushing the output buffers copied from the
        // parent, which would print their contents twice.
        _exit(0);
    }
    // The loop below ends when read returns 0, which happens only once every writing end is
    // closed, this one included.
    close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    // One read may give only a part of the text, so the pieces are joined. Reading comes before
    // waitpid because a child blocked on a full pipe would never exit.
    for (ssize_t got = 0; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

TEST(MachineSetForRuns, RefusesAPriorityWithoutPermissionSayingWhatToDo) {
    // The reasons differ because Linux refuses a real-time policy with EPERM and a lower nice
    // value with EACCES.
    EXPECT_EQ(RefusalWithoutPermission(RunPriority::realtime),
              "--priority realtime (SCHED_FIFO, priority 10) was refused: Operation not "
              "permitted; run as root, give the program CAP_SYS_NICE, or allow this user "
              "real-time priorities ('rtprio' in /etc/security/limits.conf)");
    EXPECT_EQ(RefusalWithoutPermission(RunPriority::high),
              "--priority high (nice -10) was refused: Permission denied; run as root, give "
              "the program CAP_SYS_NICE, or raise this user's nice limit ('nice' in "
              "/etc/security/limits.conf)");
}

#else

TEST(MachineSetForRuns, SetsThePriorityClassAndPutsItBack) {
    const MachineState before = platform::ReadMachineState();
    // The test expects to be started in the normal class; from another one it fails here.
    EXPECT_EQ(before.scheduling, "normal");
    {
        platform::Expected<platform::MachineSetForRuns> set =
            platform::SetForRuns(Asking(std::nullopt, RunPriority::high));
        ASSERT_TRUE(set) << set.Error().text;
        EXPECT_EQ(platform::ReadMachineState().scheduling, "high");
    }
    {
        platform::Expected<platform::MachineSetForRuns> set =
            platform::SetForRuns(Asking(std::nullopt, RunPriority::realtime));
        // Whether the realtime class is granted depends on the account, so both outcomes pass. The
        // checks after the block hold for both: a refusal must leave the class and the priority as
        // they were too.
        if (set) {
            const MachineState raised = platform::ReadMachineState();
            EXPECT_EQ(raised.scheduling, "realtime");
            EXPECT_EQ(raised.priority, THREAD_PRIORITY_TIME_CRITICAL);
        } else {
            // Without the privilege: the class Windows gave instead is said.
            EXPECT_NE(set.Error().text.find("priority class instead"), std::string::npos)
                << set.Error().text;
        }
    }
    const MachineState after = platform::ReadMachineState();
    EXPECT_EQ(after.scheduling, before.scheduling);
    EXPECT_EQ(after.priority, before.priority);
}

TEST(MachineSetForRuns, AsksForATimerResolutionTheSystemAllows) {
    TIMECAPS caps{};
    // The range differs between systems, so the limits tested are asked for and not fixed.
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), MMSYSERR_NOERROR);
    {
        platform::Expected<platform::MachineSetForRuns> set =
            platform::SetForRuns(Asking(std::nullopt, RunPriority::normal, caps.wPeriodMin));
        EXPECT_TRUE(set) << set.Error().text;
    }
    // One below the smallest period. Where that is 1, this asks for 0, which has to be refused as
    // a value and not taken as no request.
    const platform::Expected<platform::MachineSetForRuns> below =
        platform::SetForRuns(Asking(std::nullopt, RunPriority::normal, caps.wPeriodMin - 1));
    ASSERT_FALSE(below);
    EXPECT_EQ(below.Error().text, "--timer-resolution " + std::to_string(caps.wPeriodMin - 1) +
                                      ": this system allows " + std::to_string(caps.wPeriodMin) +
                                      " to " + std::to_string(caps.wPeriodMax) + " ms");
}

TEST(MachineState, SaysTheTimerResolutionWhereTheSystemDoes) {
    const MachineState state = platform::ReadMachineState();
    if (!state.timerResolution) {
        GTEST_SKIP() << "this system's NtQueryTimerResolution says nothing";
    }
    EXPECT_GT(state.timerResolution->finestMs, 0);
    // A finer resolution is a smaller number of milliseconds, so the order is finest, current,
    // coarsest, as in 0.5, 1 and 15.625.
    EXPECT_LE(state.timerResolution->finestMs, state.timerResolution->currentMs);
    EXPECT_LE(state.timerResolution->currentMs, state.timerResolution->coarsestMs);
}

#endif

} // namespace
