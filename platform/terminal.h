#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether standard error is an interactive terminal (not a file or pipe).
bool StandardErrorIsTerminal() noexcept;

// The text with every byte that a terminal would act on instead of show
// (the C0 controls, DEL, and the C1 controls of UTF-8, U+0080 to U+009F)
// written as an escape: "\x1b", "\r", "\n", "\t", "\0"; and, except on
// Windows, where it separates the folders of a path, the backslash as
// "\\". Text that came from a user or from the environment passes through
// this before it reaches standard error, so it can neither drive the
// terminal nor forge lines in a log. Other bytes, valid UTF-8 or not, are
// kept as they are.
std::string EscapedForTerminal(std::string_view text);

} // namespace platform
