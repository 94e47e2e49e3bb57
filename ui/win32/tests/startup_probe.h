#pragma once

// What the start-up probes share: once their window is up, they handle
// messages until every window of theirs has been painted, tell the timer
// when that was, and end at once.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace startup_probe {

[[noreturn]] inline void ReportFirstPaintAndExit() {
    MSG message{};
    while (HIWORD(GetQueueStatus(QS_PAINT | QS_POSTMESSAGE | QS_SENDMESSAGE)) != 0) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The timer reads the counter reading on standard output.
    const std::string reading = std::to_string(now.QuadPart) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), reading.data(), static_cast<DWORD>(reading.size()),
              &written, nullptr);
    ExitProcess(0);
}

} // namespace startup_probe
