#pragma once

#include <cstddef>
#include <filesystem>

// What an interruption of the process leaves behind: Ctrl-C, a request to
// end it (a CI job's timeout), its terminal or console closed. Files
// registered here (a half-written output's new file) are removed, and the
// process then ends as the interruption would have ended it. What kills
// the process outright (SIGKILL, a crash) removes nothing.
namespace platform {

// Installs the handlers, once per process; the process's outputs are then
// created and put in place on the thread that called it.
// - POSIX: SIGINT, SIGTERM and SIGHUP, each one that the process did not
//   start with ignored (nohup's hang-up and a background job's Ctrl-C stay
//   ignored). After the removal the signal is raised again at its default
//   action: the process dies of it, as a shell sees (128 + its number).
// - Windows: Ctrl-C, Ctrl-Break and the console closed. After the removal
//   the process ends as the system's default handler ends it, with
//   STATUS_CONTROL_C_EXIT (0xC000013A).
void RemoveFilesOnInterruption();

// What an interruption puts back after the removal, before the process
// ends: the settings made for the runs (machine_state.h). One at a time;
// nullptr for none. POSIX: it runs in the signal handler, on the thread
// that installed the handlers, so it may only make system calls that are
// safe there; Windows: on the system's console thread.
using UndoStep = void (*)() noexcept;
void UndoOnInterruption(UndoStep step) noexcept;

// While one lives, an interruption of this thread waits for it, so that a
// file is created and registered, or renamed or removed and deregistered,
// as one step: an interruption in between would leave the file behind or
// remove a name that is no longer ours. Kept to those few system calls.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld &) = delete;
    InterruptionsHeld &operator=(const InterruptionsHeld &) = delete;
};

// A file that an interruption removes, from its registration until
// Release or the end of the object. The names are kept in a table set
// aside in advance, which a signal handler can read: kCapacity files at
// once, names of up to kLongestName characters.
class RemovedOnInterruption {
public:
    static constexpr int kCapacity = 16;
    static constexpr std::size_t kLongestName = 4095;

    RemovedOnInterruption() = default; // none
    // Registers `file` (create and register it under InterruptionsHeld);
    // when the table is full or the name too long, nothing is registered.
    explicit RemovedOnInterruption(const std::filesystem::path &file) noexcept;
    RemovedOnInterruption(RemovedOnInterruption &&other) noexcept;
    RemovedOnInterruption &operator=(RemovedOnInterruption &&other) noexcept;
    ~RemovedOnInterruption() { Release(); }

    bool IsRegistered() const { return slot_ >= 0; }
    // No longer removed on an interruption (the file was renamed or removed).
    void Release() noexcept;

private:
    int slot_ = -1;
};

} // namespace platform
