/*
 * Reports and changes processor affinity, priority class, thread priority and timer resolution
 * through the Windows API. StartSaving begins the record `saved` with a lasting handle to the
 * calling thread, which the setting and restoring steps then use, so it has to run first and on
 * the thread that will do the runs. Apply pins, raises the priority and asks for the timer in that
 * order, each step recording what it replaced. PutBackSaved undoes the recorded steps, and
 * ForgetSaved closes the handle after that. ReadMachineState also consults `saved`, to report a
 * pin made here.
 */
#include "platform/counter.h"
#include "platform/machine_state.h"
#include "platform/machine_state_platform.h"
#include "platform/windows_api.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// After windows.h, whose types it takes.
#include <mmsystem.h>

#include <bit>

namespace platform {

namespace {

// The number of processors an affinity mask can name: 64 in a 64-bit build, 32 in a 32-bit one.
// Shifting a mask by this much or more is undefined, so numbers are checked against it first.
constexpr unsigned kMaskBits = sizeof(DWORD_PTR) * 8;

// Bit n stands for processor n, so the mask 0xB (binary 1011) gives 0, 1 and 3, in the ascending
// order that ProcessorListText expects.
std::vector<unsigned> ProcessorsOf(DWORD_PTR mask) {
    std::vector<unsigned> processors;
    for (unsigned processor = 0; processor < kMaskBits; ++processor) {
        if ((mask >> processor) & 1U) {
            processors.push_back(processor);
        }
    }
    return processors;
}

std::string PriorityClassName(DWORD priorityClass) {
    switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
        return "idle";
    case BELOW_NORMAL_PRIORITY_CLASS:
        return "below normal";
    case NORMAL_PRIORITY_CLASS:
        return "normal";
    case ABOVE_NORMAL_PRIORITY_CLASS:
        return "above normal";
    case HIGH_PRIORITY_CLASS:
        return "high";
    case REALTIME_PRIORITY_CLASS:
        return "realtime";
    default:
        // Also what a failed GetPriorityClass comes out as: it returns 0, shown as "class 0".
        return "class " + std::to_string(priorityClass);
    }
}

// ntdll's query, looked up when it is needed: it is not in the SDK's
// import libraries. Times in units of 100 ns; "maximum" is the coarsest.
using QueryTimerResolution = LONG(NTAPI *)(PULONG maximum, PULONG minimum, PULONG current);

std::optional<TimerResolution> ReadTimerResolution() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return std::nullopt;
    }
    const auto query = reinterpret_cast<QueryTimerResolution>(
        reinterpret_cast<void *>(GetProcAddress(ntdll, "NtQueryTimerResolution")));
    ULONG coarsest = 0;
    ULONG finest = 0;
    ULONG current = 0;
    // A negative status means that the query failed. Without the function, or without a usable
    // answer, the resolution is reported as unknown.
    if (query == nullptr || query(&coarsest, &finest, &current) < 0 || current == 0) {
        return std::nullopt;
    }
    constexpr double kUnitsPerMs = 10000.0;
    // The struct's order is current, finest, coarsest, unlike the query's. With 10000 units to the
    // millisecond, 156250 becomes 15.625 ms and 5000 becomes 0.5 ms.
    return TimerResolution{current / kUnitsPerMs, finest / kUnitsPerMs, coarsest / kUnitsPerMs};
}

// What was in effect before the runs, for the put-back, which the console
// handler's thread may run too: the runs' thread by a real handle.
struct Saved {
    HANDLE thread = nullptr;
    bool affinity = false;
    DWORD_PTR mask = 0;
    // Kept for ReadMachineState, which reports this processor while `affinity` is true; the
    // put-back needs only the mask.
    unsigned pinnedTo = 0;
    bool priorityClass = false;
    DWORD priorityClassBefore = NORMAL_PRIORITY_CLASS;
    bool threadPriority = false;
    int threadPriorityBefore = THREAD_PRIORITY_NORMAL;
    UINT timerPeriodMs = 0; // 0: none asked
};
Saved saved;

// Call it right after the call that failed, since another API call may replace the thread's last
// error.
std::string LastReason() {
    return SystemMessage(GetLastError());
}

std::optional<Problem> Pin(unsigned processor) {
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
    const std::string asked =
        "--cpu " + std::to_string(processor) + ": processor " + std::to_string(processor);
    const std::string choose = "; give one of " + ProcessorListText(ProcessorsOf(processMask));
    // The range check must come first, as it keeps the shift within the mask's width. A processor
    // missing from the system's mask does not exist; one missing only from the process's mask is
    // refused below with a different reason.
    if (processor >= kMaskBits || ((systemMask >> processor) & 1U) == 0) {
        return Problem{asked + " does not exist: this machine's processors are " +
                       ProcessorListText(ProcessorsOf(systemMask)) + choose};
    }
    if (((processMask >> processor) & 1U) == 0) {
        return Problem{asked + " is not one this process may use (its affinity, as start " +
                       "/affinity sets it, leaves it out)" + choose};
    }
    // Processor 2 gives the mask 4. The call returns the thread's former mask, which is what has
    // to be put back, or 0 when it fails.
    const DWORD_PTR before = SetThreadAffinityMask(saved.thread, DWORD_PTR{1} << processor);
    if (before == 0) {
        return Problem{asked + " was refused: " + LastReason()};
    }
    saved.affinity = true;
    saved.mask = before;
    saved.pinnedTo = processor;
    return std::nullopt;
}

std::optional<Problem> SetPriority(RunPriority priority) {
    if (priority == RunPriority::normal) {
        return std::nullopt;
    }
    const bool realtime = priority == RunPriority::realtime;
    const DWORD wanted = realtime ? REALTIME_PRIORITY_CLASS : HIGH_PRIORITY_CLASS;
    const std::string asked = realtime ? "--priority realtime" : "--priority high";
    // Read before the change, as afterwards the former class can no longer be asked for.
    saved.priorityClassBefore = GetPriorityClass(GetCurrentProcess());
    if (!SetPriorityClass(GetCurrentProcess(), wanted)) {
        return Problem{asked + " was refused: " + LastReason()};
    }
    // Raised before the check below, because even a class other than the one wanted is a change
    // that has to be put back.
    saved.priorityClass = true;
    // Without the privilege, Windows gives the high class instead of
    // real time, and says nothing.
    if (GetPriorityClass(GetCurrentProcess()) != wanted) {
        return Problem{asked + ": Windows gave the " +
                       PriorityClassName(GetPriorityClass(GetCurrentProcess())) +
                       " priority class instead (real time needs the privilege to increase "
                       "scheduling priority: run as an administrator)"};
    }
    // The thread's priority counts within the process's class, so it is raised only once the
    // real-time class is confirmed. The high class leaves the thread's priority alone.
    if (realtime) {
        saved.threadPriorityBefore = GetThreadPriority(saved.thread);
        if (!SetThreadPriority(saved.thread, THREAD_PRIORITY_TIME_CRITICAL)) {
            return Problem{asked +
                           ": the thread's time-critical priority was refused: " + LastReason()};
        }
        saved.threadPriority = true;
    }
    return std::nullopt;
}

std::optional<Problem> AskTimerResolution(unsigned ms) {
    TIMECAPS caps{};
    const std::string asked = "--timer-resolution " + std::to_string(ms);
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) {
        return Problem{asked + ": the system does not say which timer resolutions it allows"};
    }
    // Both ends are allowed: with limits of 1 and 16, asking for 16 passes and 17 is refused with
    // the range in the message.
    if (ms < caps.wPeriodMin || ms > caps.wPeriodMax) {
        return Problem{asked + ": this system allows " + std::to_string(caps.wPeriodMin) + " to " +
                       std::to_string(caps.wPeriodMax) + " ms"};
    }
    if (timeBeginPeriod(ms) != TIMERR_NOERROR) {
        return Problem{asked + " was refused by the system"};
    }
    // timeEndPeriod must be given the same value as timeBeginPeriod, so the period itself is kept
    // rather than a flag.
    saved.timerPeriodMs = ms;
    return std::nullopt;
}

} // namespace

MachineState ReadMachineState(const std::filesystem::path &) {
    MachineState state;
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
    // Each set bit of the system's mask is one processor: 0xFF counts as 8.
    state.processorCount = static_cast<unsigned>(std::popcount(systemMask));
    // Windows has no call that reads a thread's affinity: ours, if pinned.
    state.processors =
        saved.affinity ? std::vector<unsigned>{saved.pinnedTo} : ProcessorsOf(processMask);
    state.scheduling = PriorityClassName(GetPriorityClass(GetCurrentProcess()));
    // Asks about the calling thread, so the thread that does the runs has to make this call for
    // the answer to be about them.
    state.priority = GetThreadPriority(GetCurrentThread());
    state.counterFrequency = CounterFrequency();
    state.timerResolution = ReadTimerResolution();
    return state;
}

namespace machine {

void StartSaving() noexcept {
    // Overwrites the old record without closing its handle, so ForgetSaved has to come between two
    // uses.
    saved = Saved{};
    // GetCurrentThread returns a pseudo-handle that means whichever thread uses it. The duplicate
    // keeps naming this thread even when the console handler's thread uses it.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &saved.thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
}

void PutBackSaved() noexcept {
    // Goes in the reverse of Apply's order, and each step clears its mark when done, so a later
    // call skips it: the timer request is not ended a second time.
    if (saved.timerPeriodMs != 0) {
        timeEndPeriod(saved.timerPeriodMs);
        saved.timerPeriodMs = 0;
    }
    if (saved.threadPriority) {
        SetThreadPriority(saved.thread, saved.threadPriorityBefore);
        saved.threadPriority = false;
    }
    if (saved.priorityClass) {
        SetPriorityClass(GetCurrentProcess(), saved.priorityClassBefore);
        saved.priorityClass = false;
    }
    if (saved.affinity) {
        SetThreadAffinityMask(saved.thread, saved.mask);
        saved.affinity = false;
    }
}

void ForgetSaved() noexcept {
    // Only after the last PutBackSaved, which still needs the handle to restore the thread's
    // priority and affinity.
    CloseHandle(saved.thread);
    saved = Saved{};
}

// The first refusal ends it, with the earlier steps still in effect and recorded for PutBackSaved.
// Pinning and the thread's priority go through `saved.thread`, so StartSaving must have run.
std::optional<Problem> Apply(const MachineRequest &request) {
    if (request.processor) {
        if (auto problem = Pin(*request.processor)) {
            return problem;
        }
    }
    if (auto problem = SetPriority(request.priority)) {
        return problem;
    }
    if (request.timerResolutionMs) {
        return AskTimerResolution(*request.timerResolutionMs);
    }
    return std::nullopt;
}

} // namespace machine

} // namespace platform
