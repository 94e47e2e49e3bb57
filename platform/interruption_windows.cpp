#include "platform/interruption.h"
#include "platform/interruption_table.h"

#include <windows.h>

namespace platform {

namespace {

// The system runs a console handler on a thread of its own: it waits here
// while the outputs' thread creates or puts in place a file.
CRITICAL_SECTION &TableLock() {
    static CRITICAL_SECTION lock;
    static const bool initialised = [] {
        InitializeCriticalSection(&lock);
        return true;
    }();
    (void)initialised;
    return lock;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        break;
    default:
        return FALSE;
    }
    // Never left: the process ends, and nothing creates a file after the
    // removal.
    EnterCriticalSection(&TableLock());
    interruption::RemoveRegisteredFiles();
    interruption::RunUndoStep();
    // As the system's default handler ends it. (Wine's ends it with 0, which
    // a script would take for a run that completed.)
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace

void interruption::RemoveFile(const Char *name) noexcept {
    DeleteFileW(name);
}

void RemoveFilesOnInterruption() {
    TableLock(); // made before a handler can need it
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptionsHeld::InterruptionsHeld() {
    EnterCriticalSection(&TableLock());
}

InterruptionsHeld::~InterruptionsHeld() {
    LeaveCriticalSection(&TableLock());
}

} // namespace platform
