#include "pictures/picture.h"

#include "platform/utf8.h"

#include <charconv>
#include <cstdio>

// The SVG writer: a handful of elements, numbers written the same way on
// every platform and in every locale.
namespace pictures {

namespace {

// At most two decimals, without trailing zeros: a hundredth of a pixel is
// finer than any screen or printer shows.
std::string Number(double value) {
    char text[48];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    std::string number(text, result.ptr);
    while (number.back() == '0') {
        number.pop_back();
    }
    if (number.back() == '.') {
        number.pop_back();
    }
    return number == "-0" ? "0" : number;
}

// Text as XML character data or an attribute's value in double quotes.
// What XML cannot hold (bytes that are no UTF-8, the controls it has no
// place for) is written as U+FFFD, so that the file is well-formed
// whatever the text; tab and the line ends as references, which a reader
// keeps as they are.
std::string Escaped(const std::string &text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [point, length] = platform::Utf8StepAt(text, at);
        switch (point) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\t':
            escaped += "&#9;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        default:
            // XML 1.0 has no place for the other C0 controls, U+FFFE and
            // U+FFFF, in any form.
            if (point >= 0x20 && point != 0xFFFE && point != 0xFFFF) {
                escaped.append(text, at, length);
            } else {
                escaped += platform::kReplacementCharacter;
            }
        }
        at += length;
    }
    return escaped;
}

std::string Hex(Colour colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

// A colour as an attribute (fill or stroke) with its opacity when it has one.
std::string Paint(const char *attribute, Colour colour) {
    std::string paint = std::string(" ") + attribute + "=\"" + Hex(colour) + "\"";
    if (colour.alpha != 255) {
        paint += std::string(" ") + attribute + "-opacity=\"" + Number(colour.alpha / 255.0) + "\"";
    }
    return paint;
}

std::string Element(const Line &line) {
    return "<line x1=\"" + Number(line.from.x) + "\" y1=\"" + Number(line.from.y) + "\" x2=\"" +
           Number(line.to.x) + "\" y2=\"" + Number(line.to.y) + "\"" +
           Paint("stroke", line.colour) + " stroke-width=\"" + Number(line.width) + "\"/>\n";
}

std::string Element(const Box &box) {
    std::string element = "<rect x=\"" + Number(box.topLeft.x) + "\" y=\"" + Number(box.topLeft.y) +
                          "\" width=\"" + Number(box.bottomRight.x - box.topLeft.x) +
                          "\" height=\"" + Number(box.bottomRight.y - box.topLeft.y) + "\"" +
                          Paint("fill", box.fill);
    if (box.outlineWidth > 0) {
        element +=
            Paint("stroke", box.outline) + " stroke-width=\"" + Number(box.outlineWidth) + "\"";
    }
    return element + "/>\n";
}

std::string Element(const Dot &dot) {
    return "<circle cx=\"" + Number(dot.centre.x) + "\" cy=\"" + Number(dot.centre.y) + "\" r=\"" +
           Number(dot.radius) + "\"" + Paint("fill", dot.fill) + "/>\n";
}

std::string Element(const Text &text) {
    constexpr const char *kAnchors[] = {"start", "middle", "end"};
    return "<text x=\"" + Number(text.at.x) + "\" y=\"" + Number(text.at.y) + "\" font-size=\"" +
           Number(text.size) + "\"" + (text.bold ? " font-weight=\"bold\"" : "") +
           " text-anchor=\"" + kAnchors[static_cast<int>(text.anchor)] + "\"" +
           Paint("fill", text.colour) + ">" + Escaped(text.text) + "</text>\n";
}

} // namespace

std::string SvgOf(const Picture &picture) {
    const std::string width = Number(picture.width);
    const std::string height = Number(picture.height);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
                      "\" font-family=\"" + kPictureFontFamily + ", sans-serif\">\n";
    svg += "<title>" + Escaped(picture.title) + "</title>\n";
    svg += "<desc>" + Escaped(picture.description) + "</desc>\n";
    svg += "<rect width=\"100%\" height=\"100%\"" + Paint("fill", picture.background) + "/>\n";
    for (const Shape &shape : picture.shapes) {
        svg += std::visit([](const auto &element) { return Element(element); }, shape);
    }
    return svg + "</svg>\n";
}

} // namespace pictures
