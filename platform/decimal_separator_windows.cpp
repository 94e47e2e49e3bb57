#include "decimal_separator.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

std::string UserDecimalSeparator() {
    // The separator the user chose in the regional settings, their own
    // override included; the process's C locale plays no part. Windows
    // allows three characters; the buffer leaves room for more.
    constexpr int kWideCapacity = 16;
    wchar_t wide[kWideCapacity] = {};
    const int wideLength =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, wide, kWideCapacity);
    if (wideLength <= 1) { // 0 on failure, 1 for an empty string
        return ".";
    }
    constexpr int kNarrowCapacity = 4 * kWideCapacity;
    char narrow[kNarrowCapacity] = {};
    const int narrowLength = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength - 1, narrow,
                                                 kNarrowCapacity, nullptr, nullptr);
    if (narrowLength <= 0) {
        return ".";
    }
    return std::string(narrow, static_cast<std::size_t>(narrowLength));
}

} // namespace platform
