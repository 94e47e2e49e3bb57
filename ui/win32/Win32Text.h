#pragma once

// Texts between the toolkit interface (UTF-8) and the Windows API (UTF-16).

#include <string>
#include <string_view>

namespace ui::win32 {

// Invalid UTF-8 becomes U+FFFD, as the conversion does on Windows.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

} // namespace ui::win32
