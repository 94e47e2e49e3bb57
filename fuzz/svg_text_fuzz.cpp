// The SVG writer's text. Whatever a picture's texts hold, its SVG file is
// well-formed XML; a text that XML can hold (valid UTF-8 of the characters
// XML 1.0 allows) reads back from the file as it was given.
#include "fuzz/fuzz_input.h"
#include "pictures/picture.h"

#include <expat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Whether every character of `text` is valid UTF-8 and one that XML 1.0
// allows: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to
// U+FFFD and U+10000 to U+10FFFF.
bool XmlCanHold(std::string_view text) {
    // The loop has no step of its own: i moves on by the length of the character just read, so it
    // stands on a lead byte each time.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            // Leads 0x80 to 0xC1 and those above 0xF4 fall through to the refusal: they are
            // continuation bytes, leads of overlong forms, or lie past U+10FFFF.
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0FU;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07U;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read, or a character cut off at the end
        // would be read past the text.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
            // Each continuation byte adds six bits. E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            point = (point << 6) | (next & 0x3FU);
        }
        // The least code point for each length, indexed by the length. E0 9F BF decodes to 0x7FF,
        // below the 0x800 that three bytes need, so it is refused as overlong. Surrogates such as
        // ED A0 80 (0xD800) fail the allowed ranges instead.
        constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool allowed =
            point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
            (point >= 0xE000 && point <= 0xFFFD) || (point >= 0x10000 && point <= 0x10FFFF);
        if (point < kShortest[length] || !allowed) {
            return false;
        }
        i += length;
    }
    return true;
}

// The character data of the elements that hold text, in document order.
struct Reading {
    std::vector<std::string> elements; // open, innermost last
    // One pair of element name and text for each such element.
    std::vector<std::pair<std::string, std::string>> texts;
};

// The entry is made when the element opens, not at its first characters, so an element with empty
// text is still counted.
void OnStart(void *user, const XML_Char *name, const XML_Char ** /*attributes*/) {
    auto &reading = *static_cast<Reading *>(user);
    reading.elements.emplace_back(name);
    const std::string &element = reading.elements.back();
    if (element == "text" || element == "title" || element == "desc") {
        reading.texts.emplace_back(element, "");
    }
}

void OnEnd(void *user, const XML_Char * /*name*/) {
    static_cast<Reading *>(user)->elements.pop_back();
}

// Expat may hand over one run of text in several calls, so the pieces are appended. Only text
// directly inside one of the three elements is kept, and the last entry is the right one as long
// as these elements do not nest in each other.
void OnCharacters(void *user, const XML_Char *characters, int length) {
    auto &reading = *static_cast<Reading *>(user);
    // Guards back(), which is undefined on an empty vector.
    if (reading.elements.empty()) {
        return;
    }
    const std::string &element = reading.elements.back();
    if (element == "text" || element == "title" || element == "desc") {
        reading.texts.back().second.append(characters, static_cast<std::size_t>(length));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The same text goes to the title, the description and a text shape, so each of the three ways
    // into the file is tried with each input.
    const std::string text(reinterpret_cast<const char *>(data), size);
    pictures::Picture picture;
    picture.width = 400;
    picture.height = 100;
    picture.title = text;
    picture.description = text;
    picture.shapes.push_back(
        pictures::Text{{10, 20}, pictures::TextAnchor::start, 12, false, {}, text});
    const std::string svg = pictures::SvgOf(picture);

    // The parser is freed on every way out of the function.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), XML_ParserFree);
    Reading reading;
    // The handlers get this address as their user pointer, so the reading must be in place before
    // the parse and outlive it.
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnCharacters);
    // The file is given whole and marked as final, so an element left open is an error too, not a
    // wait for more data.
    const bool parsed = XML_Parse(parser.get(), svg.data(), static_cast<int>(svg.size()),
                                  XML_TRUE) == XML_STATUS_OK;
    const std::string detail = "text: " + fuzz::Shown(text);
    if (!parsed) {
        fuzz::Fail("the SVG file is well-formed XML",
                   detail + "\n" + XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                       std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                       std::to_string(XML_GetCurrentColumnNumber(parser.get())) +
                       "\nfile: " + fuzz::Shown(svg));
    }
    fuzz::Require(reading.texts.size() == 3,
                  "the file holds the title, the description and the text", detail);
    // The comparison is of exact bytes. An XML parser turns a bare carriage return into a line
    // feed, so that character only reads back if the file holds it as a character reference.
    if (XmlCanHold(text)) {
        for (const auto &[element, read] : reading.texts) {
            fuzz::Require(read == text, "text that XML can hold reads back as it was given",
                          detail + "\n<" + element + "> read back: " + fuzz::Shown(read));
        }
    }
    return 0;
}
