#include "pictures/picture_layout.h"
#include "pictures/plot.h"

#include <algorithm>
#include <cstdint>

// Where everything of the picture of the times goes, in units; the
// painters only draw it.
namespace pictures {

namespace {

constexpr double kTop = 84;
constexpr double kRowHeight = 40;
constexpr double kBottom = 84;
constexpr double kLeft = 150;
constexpr double kRight = 40;

constexpr Colour kBoxFill{198, 219, 239, 200};
constexpr Colour kFewDots{8, 48, 107, 160};

// A value's small, repeatable offset within its row, so that equal times
// do not all fall on one spot.
double Jitter(std::size_t index) {
    const std::uint32_t hashed = static_cast<std::uint32_t>(index) * 2654435761u;
    return static_cast<double>(hashed % 1000) / 1000.0 - 0.5;
}

void LayOutRow(std::vector<Shape> &shapes, const Scale &axis, const PlotRow &row, double top) {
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
                Dot{{axis.At(row.sampleMs[i]), y}, few ? 3.0 : 1.6, few ? kFewDots : kManyDots});
        }
    };
    if (!few) {
        addDots();
    }
    const double boxHalf = kRowHeight * 0.25;
    const auto at = [&](double ms, double dy = 0) { return Point{axis.At(ms), middle + dy}; };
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
    picture.width = kPictureWidth;
    picture.height = kTop + kRowHeight * static_cast<double>(data.rows.size()) + kBottom;
    AddHeading(picture, data.title, data.subtitle);
    std::vector<Shape> &shapes = picture.shapes;

    double low = data.rows.empty() ? 0 : data.rows.front().minMs;
    double high = data.rows.empty() ? 1 : data.rows.front().maxMs;
    for (const PlotRow &row : data.rows) {
        low = std::min(low, row.minMs);
        high = std::max(high, row.maxMs);
    }
    const double plotBottom = kTop + kRowHeight * static_cast<double>(data.rows.size());
    const Scale axis = Scale::BySpread(low, high, kLeft, kPictureWidth - kRight);
    AddBottomAxis(shapes, axis, kTop, plotBottom, kLeft, kPictureWidth - kRight);

    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        LayOutRow(shapes, axis, data.rows[i], kTop + kRowHeight * static_cast<double>(i));
    }

    AddText(shapes, {(kLeft + kPictureWidth - kRight) / 2, plotBottom + 26 + kAscent * 13},
            TextAnchor::middle, 13, kBlack,
            axis.Logarithmic() ? "milliseconds (logarithmic)" : "milliseconds");
    AddText(shapes, {16, plotBottom + 52 + kAscent * 11}, TextAnchor::start, 11, kGrey,
            Fitted("Dot: " + data.valueLabel +
                       ". Box: middle half, line: median, whiskers: min to max.",
                   11, kPictureWidth - 32));
    return picture;
}

std::string RenderPlot(const PlotData &data, PlotFormat format) {
    const Picture picture = PlotPictureOf(data);
    return format == PlotFormat::svg ? SvgOf(picture) : PngOf(picture);
}

} // namespace pictures
