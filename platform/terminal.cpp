#include "terminal.h"

#include <array>
#include <cstddef>

namespace platform {

namespace {

// Whether a backslash is written doubled. On Windows it is the path
// separator, and a user reads C:\Program Files\... as they typed it; a
// backslash can neither drive a terminal nor forge a line, so it is left
// alone there. Elsewhere a path holds one only rarely, and doubling it keeps
// every escape unambiguous: a "\n" shown is always an escaped newline.
#if defined(_WIN32)
constexpr bool kDoublesBackslash = false;
#else
constexpr bool kDoublesBackslash = true;
#endif

void AppendHexEscape(std::string &out, unsigned value) {
    static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\x";
    out += kDigits[(value >> 4) & 0xFU];
    out += kDigits[value & 0xFU];
}

} // namespace

std::string EscapedForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '\\':
            out += kDoublesBackslash ? "\\\\" : "\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\0':
            out += "\\0";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            AppendHexEscape(out, byte);
            continue;
        }
        // A C1 control in UTF-8 is 0xC2 followed by 0x80 to 0x9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                AppendHexEscape(out, byte);
                AppendHexEscape(out, next);
                ++i;
                continue;
            }
        }
        out += static_cast<char>(byte);
    }
    return out;
}

} // namespace platform
