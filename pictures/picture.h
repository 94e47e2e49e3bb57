#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A picture as a list of shapes in device-independent units (one unit is
// one pixel of an SVG, two of a PNG), laid out once in portable code and
// drawn by a painter per format and platform. Shapes are drawn in order,
// later ones over earlier ones.
namespace pictures {

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    std::uint8_t alpha = 255;

    friend bool operator==(const Colour &, const Colour &) = default;
};

struct Point {
    double x = 0, y = 0;

    friend bool operator==(const Point &, const Point &) = default;
};

struct Line {
    Point from, to;
    Colour colour;
    double width = 1;
};

// Filled; outlined when outlineWidth is above zero.
struct Box {
    Point topLeft, bottomRight;
    Colour fill;
    Colour outline;
    double outlineWidth = 0;
};

struct Dot {
    Point centre;
    double radius = 1;
    Colour fill;
};

enum class TextAnchor { start, middle, end };

// One line of text in the picture's font family, its base line at
// `at.y`, and `at.x` where the anchor says: where it starts, its middle or
// where it ends. Valid UTF-8 without control characters.
struct Text {
    Point at;
    TextAnchor anchor = TextAnchor::start;
    double size = 12; // the font's size in units (pixels of an SVG)
    bool bold = false;
    Colour colour;
    std::string text;
};

using Shape = std::variant<Line, Box, Dot, Text>;

struct Picture {
    double width = 0, height = 0;
    Colour background{255, 255, 255};
    std::string title;       // for the file's own record (an SVG's <title>)
    std::string description; // likewise (an SVG's <desc>)
    std::vector<Shape> shapes;
};

// The family that the painters ask for first; each falls back to its
// platform's sans-serif face where it is missing.
inline constexpr const char *kPictureFontFamily = "DejaVu Sans";

// The picture as the text of an SVG file: the same on every platform.
// Well-formed XML whatever its texts hold: what XML cannot hold (bytes
// that are no UTF-8, control characters other than tab and the line ends,
// U+FFFE, U+FFFF) is written as U+FFFD.
std::string SvgOf(const Picture &picture);

// The picture as the bytes of a PNG file at two pixels a unit, drawn with
// the platform's own painter (Qt on Linux, loaded as a module beside the
// programs' device library; GDI+ on Windows). Throws std::runtime_error
// with the reason when it cannot be drawn or encoded.
std::string PngOf(const Picture &picture);

// Pixels of a PNG per unit of the picture: twice, so the text stays sharp.
inline constexpr int kPngScale = 2;

} // namespace pictures
