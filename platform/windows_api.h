#pragma once

// What every Windows source file needs from the Windows API: texts between
// the rest of the tool (UTF-8) and the API (UTF-16), the system's words for
// an error code, and the file a module was loaded from. Windows builds only.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Invalid UTF-8 becomes U+FFFD, as the conversion does on Windows; so does
// an unpaired surrogate on the way back. Throws std::length_error for a
// text longer than the API takes (INT_MAX units).
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's text for an error code (GetLastError), in UTF-8, without
// the line break and spaces it ends with; empty when the system has none.
std::string SystemMessage(unsigned long code);

// The file that a loaded module came from, with its folder; the program's
// own file for null. Empty when the system cannot tell. The module is an
// HMODULE, taken as void * so that this header needs no <windows.h>.
std::filesystem::path ModuleFile(void *module);

} // namespace platform
