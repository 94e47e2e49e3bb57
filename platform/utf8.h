#pragma once

#include <cstddef>
#include <string_view>

// Reading UTF-8 one code point at a time: what a picture's layout shows,
// what an SVG file or a metrics label can hold.
namespace platform {

// One step through UTF-8 text: the code point at a position and the bytes
// it takes, or -1 and one byte where the bytes there are no well-formed
// sequence (a stray byte, a sequence cut short, an overlong form, a
// surrogate, a value above U+10FFFF).
struct Utf8Step {
    long codePoint = -1;
    std::size_t length = 1;
};

inline Utf8Step Utf8StepAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        return {lead, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return {};
    }
    if (at + length > text.size()) {
        return {};
    }
    long point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        point = (point << 6) | (byte(i) & 0x3F);
    }
    constexpr long kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return {};
    }
    return {point, length};
}

// U+FFFD, which stands for what cannot be shown.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

} // namespace platform
