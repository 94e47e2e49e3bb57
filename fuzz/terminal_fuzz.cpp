// The escaping of text for the terminal. No byte that a terminal acts on
// remains (the C0 controls, DEL, and the C1 controls of UTF-8), and the
// escapes read back to the text given, so no two texts look alike.
#include "fuzz/fuzz_input.h"
#include "platform/terminal.h"

#include <optional>

namespace {

std::optional<unsigned> HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return std::nullopt;
}

// The text that the escapes stand for; nothing for an escape that
// EscapedForTerminal does not write.
std::optional<std::string> Unescaped(std::string_view escaped) {
    std::string text;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            text += escaped[i];
            continue;
        }
        if (++i == escaped.size()) {
            return std::nullopt;
        }
        switch (escaped[i]) {
        case '\\':
            text += '\\';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case '0':
            text += '\0';
            break;
        case 'x': {
            if (i + 2 >= escaped.size()) {
                return std::nullopt;
            }
            const auto high = HexDigit(escaped[i + 1]);
            const auto low = HexDigit(escaped[i + 2]);
            if (!high || !low) {
                return std::nullopt;
            }
            text += static_cast<char>(*high * 16 + *low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string escaped = platform::EscapedForTerminal(text);
    const std::string detail = "text: " + fuzz::Shown(text);
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(escaped[i]);
        const bool c1 = byte == 0xC2 && i + 1 < escaped.size() &&
                        static_cast<unsigned char>(escaped[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(escaped[i + 1]) <= 0x9F;
        fuzz::Require(byte >= 0x20 && byte != 0x7F && !c1, "no control byte remains", [&] {
            return detail + "\nat byte " + std::to_string(i) + " of the escaped text";
        });
    }
    fuzz::Require(Unescaped(escaped) == std::string(text), "the escapes read back to the text",
                  detail);
    return 0;
}
