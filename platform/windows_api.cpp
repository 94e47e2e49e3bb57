/*
 * Converts text between UTF-8 and UTF-16 and turns error codes and module handles into texts and
 * paths. Each conversion checks the size, asks the API how many units the result needs, then calls
 * it again to fill a string of that size. Error texts arrive as UTF-16 in a buffer the system
 * allocates and leave through the same conversion to UTF-8.
 */
#include "platform/windows_api.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <limits>
#include <stdexcept>

namespace platform {

namespace {

// The API counts in int, so a larger size cast unchecked would become a wrong or negative count.
int LengthOf(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for the Windows API");
    }
    return static_cast<int>(size);
}

} // namespace

std::wstring Widen(std::string_view utf8) {
    // The API treats a length of 0 as an error, so an empty text never reaches it.
    if (utf8.empty()) {
        return {};
    }
    const int length = LengthOf(utf8.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wideLength);
    return wide;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    const int length = LengthOf(utf16.size());
    const int narrowLength =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, narrow.data(), narrowLength, nullptr,
                        nullptr);
    return narrow;
}

std::string SystemMessage(unsigned long code) {
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring_view text = length != 0 ? std::wstring_view(buffer, length) : L"";
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    // Narrow copies the text, which still points into the buffer, so this must come before
    // LocalFree.
    std::string message = Narrow(text);
    LocalFree(buffer);
    return message;
}

std::filesystem::path ModuleFile(void *module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), path.data(),
                                                static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A name that fits gives a length without its terminating null, hence below the buffer
        // size. A length equal to the size means 260 units were too few, and the next try has 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Cut short: the whole name needs a larger buffer.
        path.resize(path.size() * 2);
    }
}

} // namespace platform
