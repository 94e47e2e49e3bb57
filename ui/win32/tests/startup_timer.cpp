// Starts Windows programs with windows, for the window program's smoke test
// and its start-up measurement.
//   win32-startup-timer --close PROGRAM CAPTION
//       starts the program, waits for its window, checks the caption and
//       closes the window as the user does; succeeds when the program then
//       ends with status 0.
//   win32-startup-timer ROUNDS PROGRAM_A PROGRAM_B
//       starts A and B in turn, ROUNDS times each; both are start-up probes
//       that write the performance counter's reading at their window's
//       first paint. Prints the time from start to first paint of each,
//       median [min, max], and the ratio A / B of the pairs.
// A program named without a folder is the one beside the timer.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPatienceMs = 30000;

std::wstring BesideTheTimer(const std::wstring &program) {
    if (program.find_first_of(L"\\/") != std::wstring::npos) {
        return program;
    }
    std::wstring timer(MAX_PATH, L'\0');
    timer.resize(GetModuleFileNameW(nullptr, timer.data(), MAX_PATH));
    return timer.substr(0, timer.find_last_of(L"\\/") + 1) + program;
}

struct Child {
    PROCESS_INFORMATION process{};

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() {
        if (process.hProcess != nullptr) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
};

// Starts the program with `output` as its standard output (or the timer's).
bool Start(const std::wstring &program, HANDLE output, Child &child) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output != nullptr ? output : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &child.process) == FALSE) {
        std::fwprintf(stderr, L"cannot start %ls: Windows error %lu\n", program.c_str(),
                      GetLastError());
        return false;
    }
    return true;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM searchAddress) {
    auto &search = *reinterpret_cast<WindowSearch *>(searchAddress);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search.processId && IsWindowVisible(window) != FALSE &&
        GetWindow(window, GW_OWNER) == nullptr) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

int StartShowAndClose(const std::wstring &program, const std::wstring &caption) {
    Child child;
    if (!Start(program, nullptr, child)) {
        return EXIT_FAILURE;
    }
    WindowSearch search{child.process.dwProcessId, nullptr};
    for (DWORD waited = 0; search.found == nullptr; waited += 20) {
        if (waited > kPatienceMs ||
            WaitForSingleObject(child.process.hProcess, 20) == WAIT_OBJECT_0) {
            std::fwprintf(stderr, L"%ls showed no window\n", program.c_str());
            TerminateProcess(child.process.hProcess, 1);
            return EXIT_FAILURE;
        }
        EnumWindows(&FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    }
    wchar_t shown[256] = {};
    GetWindowTextW(search.found, shown, 256);
    std::wprintf(L"window \"%ls\" shown\n", shown);
    PostMessageW(search.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(child.process.hProcess, kPatienceMs) != WAIT_OBJECT_0) {
        std::fwprintf(stderr, L"%ls did not end when its window was closed\n", program.c_str());
        TerminateProcess(child.process.hProcess, 1);
        return EXIT_FAILURE;
    }
    DWORD status = 1;
    GetExitCodeProcess(child.process.hProcess, &status);
    std::wprintf(L"closed; exit status %lu\n", status);
    return caption == shown && status == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Milliseconds from the program's start to its window's first paint.
double TimeToFirstPaint(const std::wstring &program) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherited, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    LARGE_INTEGER frequency{};
    LARGE_INTEGER started{};
    QueryPerformanceFrequency(&frequency);
    Child child;
    QueryPerformanceCounter(&started);
    const bool running = Start(program, writeEnd, child);
    CloseHandle(writeEnd);
    std::string reading;
    char buffer[64];
    DWORD got = 0;
    while (running && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
        reading.append(buffer, got);
    }
    CloseHandle(readEnd);
    if (!running || reading.empty()) {
        std::fwprintf(stderr, L"%ls reported no first paint\n", program.c_str());
        std::exit(EXIT_FAILURE);
    }
    WaitForSingleObject(child.process.hProcess, kPatienceMs);
    const long long painted = std::strtoll(reading.c_str(), nullptr, 10);
    return static_cast<double>(painted - started.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

struct Summary {
    double median;
    double min;
    double max;
};

Summary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

int Compare(int rounds, const std::wstring &programA, const std::wstring &programB) {
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> ratios;
    TimeToFirstPaint(programA); // warm-up: the system's files in the cache
    TimeToFirstPaint(programB);
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first, so neither always follows the other.
        const bool aFirst = round % 2 == 0;
        const double first = TimeToFirstPaint(aFirst ? programA : programB);
        const double second = TimeToFirstPaint(aFirst ? programB : programA);
        a.push_back(aFirst ? first : second);
        b.push_back(aFirst ? second : first);
        ratios.push_back(a.back() / b.back());
    }
    const Summary sa = Summarise(a);
    const Summary sb = Summarise(b);
    const Summary sr = Summarise(ratios);
    std::wprintf(L"start to first paint, %d rounds, median [min, max]\n", rounds);
    std::wprintf(L"A %ls: %.2f ms [%.2f, %.2f]\n", programA.c_str(), sa.median, sa.min, sa.max);
    std::wprintf(L"B %ls: %.2f ms [%.2f, %.2f]\n", programB.c_str(), sb.median, sb.min, sb.max);
    std::wprintf(L"A / B, pair by pair: %.3f [%.3f, %.3f]\n", sr.median, sr.min, sr.max);
    return EXIT_SUCCESS;
}

} // namespace

int wmain(int argc, wchar_t *argv[]) {
    if (argc == 4 && std::wstring(argv[1]) == L"--close") {
        return StartShowAndClose(BesideTheTimer(argv[2]), argv[3]);
    }
    if (argc == 4) {
        const int rounds = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
        if (rounds > 0) {
            return Compare(rounds, BesideTheTimer(argv[2]), BesideTheTimer(argv[3]));
        }
    }
    std::fputws(L"usage: win32-startup-timer --close PROGRAM CAPTION\n"
                L"       win32-startup-timer ROUNDS PROGRAM_A PROGRAM_B\n",
                stderr);
    return 2;
}
