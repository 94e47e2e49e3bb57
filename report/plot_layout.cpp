#include "report/plot.h"

#include "platform/terminal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

// GCC 12 warns, wrongly, that the shapes' variants moved while their
// vector grows may be read uninitialised (the text's fields, which every
// constructor sets).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Where everything of the picture of the times goes, in units; the
// painters only draw it.
namespace report {

namespace {

constexpr double kWidth = 1000;
constexpr double kTop = 84;
constexpr double kRowHeight = 40;
constexpr double kBottom = 84;
constexpr double kLeft = 150;
constexpr double kRight = 40;

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kGrey{80, 80, 80};
constexpr Colour kGrid{217, 217, 217};
constexpr Colour kInk{8, 48, 107};
constexpr Colour kBoxFill{198, 219, 239, 200};
constexpr Colour kManyDots{33, 113, 181, 70};
constexpr Colour kFewDots{8, 48, 107, 160};

// Where a line of text sits against the box it was placed in: a font's
// ascent is about 0.93 of its size, and the middle of its ascent and
// descent about 0.35 above the base line.
constexpr double kAscent = 0.93;
constexpr double kMiddleToBaseLine = 0.35;
// A wide estimate of the mean width of a character, as a fraction of the
// font's size, used to shorten text that would not fit its place.
constexpr double kCharacterWidth = 0.6;

// The shared time axis: linear, or logarithmic when the values span more
// than a factor of 20, so that the bulk and the rare slow calls both show.
class TimeAxis {
public:
    TimeAxis(double low, double high, double left, double right)
        : logarithmic_(low > 0 && high / low > 20), left_(left), right_(right) {
        if (logarithmic_) {
            low_ = std::log10(low) - 0.05;
            high_ = std::log10(high) + 0.05;
        } else {
            const double margin = high > low ? (high - low) * 0.05 : std::max(high * 0.05, 1e-6);
            low_ = std::max(0.0, low - margin);
            high_ = high + margin;
        }
    }

    double X(double value) const {
        const double scaled = logarithmic_ ? std::log10(std::max(value, 1e-12)) : value;
        return left_ + (scaled - low_) / (high_ - low_) * (right_ - left_);
    }

    // Tick values at 1, 2 and 5 times a power of ten.
    std::vector<double> Ticks() const {
        std::vector<double> ticks;
        if (logarithmic_) {
            for (double decade = std::floor(low_); decade <= high_; ++decade) {
                for (const double step : {1.0, 2.0, 5.0}) {
                    const double value = step * std::pow(10.0, decade);
                    if (std::log10(value) >= low_ && std::log10(value) <= high_) {
                        ticks.push_back(value);
                    }
                }
            }
            return ticks;
        }
        const double rough = (high_ - low_) / 8;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        double step = power;
        for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
            step = factor * power;
            if (step >= rough) {
                break;
            }
        }
        for (double value = std::ceil(low_ / step) * step; value <= high_; value += step) {
            ticks.push_back(value);
        }
        return ticks;
    }

    bool Logarithmic() const { return logarithmic_; }

private:
    bool logarithmic_;
    double left_, right_;
    double low_ = 0, high_ = 1;
};

// Four significant digits, as printf's "%.4g" in the C locale whatever the
// program's locale.
std::string TickText(double value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    return std::string(text, result.ptr);
}

// The length of the UTF-8 sequence that `lead` starts, or 0 for a byte
// that starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The code point of a well-formed sequence at `text[at]` of `length`
// bytes, or -1.
long CodePointAt(std::string_view text, std::size_t at, std::size_t length) {
    if (length == 0 || at + length > text.size()) {
        return -1;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 1) {
        return byte(0);
    }
    long point = byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return -1;
        }
        point = (point << 6) | (byte(i) & 0x3F);
    }
    constexpr long kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return -1;
    }
    return point;
}

// Text from the run's context (the simulator's settings, the host name,
// the device library's file) as the picture shows it, as a list of code
// points each as its UTF-8 bytes: control characters escaped as on the
// terminal; bytes that are no UTF-8, and the two code points that XML
// cannot hold in any form, shown as U+FFFD.
std::vector<std::string> ShownCharacters(const std::string &text) {
    const std::string escaped = platform::EscapedForTerminal(text);
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < escaped.size();) {
        const std::size_t length = SequenceLength(static_cast<unsigned char>(escaped[at]));
        const long point = CodePointAt(escaped, at, length);
        if (point < 0 || point == 0xFFFE || point == 0xFFFF) {
            characters.emplace_back("\xEF\xBF\xBD");
            at += point < 0 ? 1 : length;
            continue;
        }
        characters.push_back(escaped.substr(at, length));
        at += length;
    }
    return characters;
}

std::string Shown(const std::string &text) {
    std::string shown;
    for (const std::string &character : ShownCharacters(text)) {
        shown += character;
    }
    return shown;
}

// The shown text, shortened in its middle to what fits `width` units.
std::string Fitted(const std::string &text, double size, double width) {
    const std::vector<std::string> characters = ShownCharacters(text);
    const auto fits = static_cast<std::size_t>(std::max(1.0, width / (size * kCharacterWidth)));
    if (characters.size() <= fits) {
        return Shown(text);
    }
    std::string fitted;
    const std::size_t head = (fits - 1) / 2 + (fits - 1) % 2;
    const std::size_t tail = (fits - 1) / 2;
    for (std::size_t i = 0; i < head; ++i) {
        fitted += characters[i];
    }
    fitted += "\xE2\x80\xA6"; // an ellipsis
    for (std::size_t i = characters.size() - tail; i < characters.size(); ++i) {
        fitted += characters[i];
    }
    return fitted;
}

void AddText(std::vector<Shape> &shapes, Point at, TextAnchor anchor, double size, Colour colour,
             std::string text, bool bold = false) {
    shapes.emplace_back(Text{at, anchor, size, bold, colour, std::move(text)});
}

// A value's small, repeatable offset within its row, so that equal times
// do not all fall on one spot.
double Jitter(std::size_t index) {
    const std::uint32_t hashed = static_cast<std::uint32_t>(index) * 2654435761u;
    return static_cast<double>(hashed % 1000) / 1000.0 - 0.5;
}

void LayOutRow(std::vector<Shape> &shapes, const TimeAxis &axis, const PlotRow &row, double top) {
    const double middle = top + kRowHeight / 2;
    AddText(shapes, {kLeft - 8, middle + kMiddleToBaseLine * 13}, TextAnchor::end, 13, kBlack,
            Fitted(row.name, 13, kLeft - 16));

    // The values themselves, or an even sample of them by rank: behind the
    // box when there are many, over it (and larger) when there are few.
    const bool few = row.sampleMs.size() <= 50;
    const auto addDots = [&] {
        for (std::size_t i = 0; i < row.sampleMs.size(); ++i) {
            const double y = middle + Jitter(i) * (kRowHeight * (few ? 0.4 : 0.6));
            shapes.push_back(
                Dot{{axis.X(row.sampleMs[i]), y}, few ? 3.0 : 1.6, few ? kFewDots : kManyDots});
        }
    };
    if (!few) {
        addDots();
    }
    const double boxHalf = kRowHeight * 0.25;
    const auto at = [&](double ms, double dy = 0) { return Point{axis.X(ms), middle + dy}; };
    shapes.push_back(Line{at(row.minMs), at(row.lowerQuartileMs), kInk, 1.2});
    shapes.push_back(Line{at(row.upperQuartileMs), at(row.maxMs), kInk, 1.2});
    for (const double end : {row.minMs, row.maxMs}) {
        shapes.push_back(Line{at(end, -boxHalf / 2), at(end, boxHalf / 2), kInk, 1.2});
    }
    shapes.push_back(Box{at(row.lowerQuartileMs, -boxHalf), at(row.upperQuartileMs, boxHalf),
                         kBoxFill, kInk, 1.2});
    shapes.push_back(Line{at(row.medianMs, -boxHalf), at(row.medianMs, boxHalf), kInk, 2.5});
    if (few) {
        addDots();
    }
}

} // namespace

Picture PlotPictureOf(const PlotData &data) {
    Picture picture;
    picture.width = kWidth;
    picture.height = kTop + kRowHeight * static_cast<double>(data.rows.size()) + kBottom;
    picture.title = Shown(data.title);
    picture.description = Shown(data.subtitle);
    std::vector<Shape> &shapes = picture.shapes;

    AddText(shapes, {16, 24 + kMiddleToBaseLine * 18}, TextAnchor::start, 18, kBlack,
            Fitted(data.title, 18, kWidth - 32), true);
    AddText(shapes, {16, 50 + kMiddleToBaseLine * 12}, TextAnchor::start, 12, kGrey,
            Fitted(data.subtitle, 12, kWidth - 32));

    double low = data.rows.empty() ? 0 : data.rows.front().minMs;
    double high = data.rows.empty() ? 1 : data.rows.front().maxMs;
    for (const PlotRow &row : data.rows) {
        low = std::min(low, row.minMs);
        high = std::max(high, row.maxMs);
    }
    const double plotBottom = kTop + kRowHeight * static_cast<double>(data.rows.size());
    const TimeAxis axis(low, high, kLeft, kWidth - kRight);

    for (const double tick : axis.Ticks()) {
        const double x = axis.X(tick);
        shapes.push_back(Line{{x, kTop}, {x, plotBottom}, kGrid, 1});
        shapes.push_back(Line{{x, plotBottom}, {x, plotBottom + 5}, kBlack, 1});
        AddText(shapes, {x, plotBottom + 6 + kAscent * 11}, TextAnchor::middle, 11, kBlack,
                TickText(tick));
    }
    shapes.push_back(Line{{kLeft, plotBottom}, {kWidth - kRight, plotBottom}, kBlack, 1});

    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        LayOutRow(shapes, axis, data.rows[i], kTop + kRowHeight * static_cast<double>(i));
    }

    AddText(shapes, {(kLeft + kWidth - kRight) / 2, plotBottom + 26 + kAscent * 13},
            TextAnchor::middle, 13, kBlack,
            axis.Logarithmic() ? "milliseconds (logarithmic)" : "milliseconds");
    AddText(shapes, {16, plotBottom + 52 + kAscent * 11}, TextAnchor::start, 11, kGrey,
            Fitted("Dot: " + data.valueLabel +
                       ". Box: middle half, line: median, whiskers: min to max.",
                   11, kWidth - 32));
    return picture;
}

std::string RenderPlot(const PlotData &data, PlotFormat format) {
    const Picture picture = PlotPictureOf(data);
    return format == PlotFormat::svg ? SvgOf(picture) : PngOf(picture);
}

} // namespace report
