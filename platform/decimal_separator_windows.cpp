#include "decimal_separator.h"

#include "platform/windows_api.h"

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
    const std::string narrow =
        Narrow(std::wstring_view(wide, static_cast<std::size_t>(wideLength - 1)));
    return narrow.empty() ? "." : narrow;
}

} // namespace platform
