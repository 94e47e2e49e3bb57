#pragma once

#include "pictures/picture.h"

#include <cstddef>
#include <string>
#include <vector>

// GCC 12 warns, wrongly, that the shapes' variants moved while their
// vector grows may be read uninitialised (the text's fields, which every
// constructor sets): in every file that lays out a picture.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// What every picture of the runner lays out the same way: its heading, its
// scales and their ticks, its colours, and text from outside made safe to
// show. In units, as pictures/picture.h has them.
namespace pictures {

// The runner's pictures are all as wide, so that they can stand side by side.
inline constexpr double kPictureWidth = 1000;

inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kGrey{80, 80, 80};
inline constexpr Colour kGrid{217, 217, 217};
inline constexpr Colour kInk{8, 48, 107};
inline constexpr Colour kManyDots{33, 113, 181, 70};

// Where a line of text sits against the box it was placed in: a font's
// ascent is about 0.93 of its size, and the middle of its ascent and
// descent about 0.35 above the base line.
inline constexpr double kAscent = 0.93;
inline constexpr double kMiddleToBaseLine = 0.35;

// Values that span more than this factor are shown on a logarithmic scale,
// so that the bulk and the rare slow ones both show.
inline constexpr double kLogarithmicSpread = 20;

// A scale from values to a coordinate: `from` is where its low end goes,
// `to` its high end (a vertical scale runs upwards from the bottom).
class Scale {
public:
    // Linear from `low` (or a little under it, never under 0) to a little
    // over `high`.
    static Scale Linear(double low, double high, double from, double to);
    // Logarithmic when `low` is above 0 and `high` is more than
    // kLogarithmicSpread times it, else linear.
    static Scale BySpread(double low, double high, double from, double to);

    // A value's coordinate; values beyond the scale's ends are put at them.
    double At(double value) const;
    // Tick values at 1, 2 and 5 times a power of ten: on a linear scale
    // about `most` of them; on a logarithmic one each 1, 2 and 5 where they
    // are at least `spacing` units apart, else the powers of ten (every
    // so many) that are.
    std::vector<double> Ticks(std::size_t most, double spacing) const;
    bool Logarithmic() const { return logarithmic_; }

private:
    Scale(bool logarithmic, double low, double high, double from, double to);

    bool logarithmic_;
    double from_, to_;
    double low_ = 0, high_ = 1; // as laid out: log10 of the values when logarithmic
};

// Four significant digits, as printf's "%.4g" in the C locale whatever the
// program's locale.
std::string TickText(double value);

// Four significant digits in decimal notation, never with an exponent
// (0.00007, 2.198, 1250), whatever the program's locale.
std::string DecimalText(double value);

// Text from the run's context (the simulator's settings, the host name,
// the device library's file) as a picture shows it: valid UTF-8 with
// control characters escaped as on the terminal; bytes that are no UTF-8,
// and the two code points that XML cannot hold in any form, shown as
// U+FFFD.
std::string Shown(const std::string &text);

// The shown text, shortened in its middle to what fits `width` units at
// the font size `size`.
std::string Fitted(const std::string &text, double size, double width);

void AddText(std::vector<Shape> &shapes, Point at, TextAnchor anchor, double size, Colour colour,
             std::string text, bool bold = false);

// The title and the subtitle at the top of a picture `picture.width` wide,
// and the file's own record of both.
void AddHeading(Picture &picture, const std::string &title, const std::string &subtitle);

// A horizontal scale's ticks from `left` to `right` of the scale: a grid
// line from `gridTop` to the axis at `axisY`, a tick mark and its value
// under it; then the axis line.
void AddBottomAxis(std::vector<Shape> &shapes, const Scale &scale, double gridTop, double axisY,
                   double left, double right);

} // namespace pictures
