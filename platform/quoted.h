#pragma once

#include <string>
#include <string_view>

namespace platform {

// A name or value as the messages show it: between single quotes, as it
// was given (a path as its string()). Text from a user still passes through
// EscapedForTerminal before it reaches standard error.
inline std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

} // namespace platform
