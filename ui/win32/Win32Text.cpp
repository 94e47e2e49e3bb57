/*
 * Converts text between UTF-8 and UTF-16 by calling the Windows conversion function twice: once
 * without a buffer to measure, once to fill a string of exactly that size.
 */
#include "ui/win32/Win32Text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <limits>
#include <stdexcept>

namespace ui::win32 {

namespace {

// The API counts in int, so a size above INT_MAX throws instead of wrapping to a negative length.
int LengthOf(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for the Windows API");
    }
    return static_cast<int>(size);
}

} // namespace

std::wstring Widen(std::string_view utf8) {
    // The API treats a zero length as an error, so empty text never reaches it.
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
    // The length is explicit, so no terminator is counted: a single U+00E9 measures 2 bytes.
    const int narrowLength =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, narrow.data(), narrowLength, nullptr,
                        nullptr);
    return narrow;
}

} // namespace ui::win32
