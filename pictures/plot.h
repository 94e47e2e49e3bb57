#pragma once

#include "exports/run_context.h"
#include "pictures/picture.h"
#include "results/results.h"
#include "speedtest/pass_times.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// One picture of the spread of each test's times.
namespace pictures {

enum class PlotFormat { svg, png };

// The format a file name asks for by its extension (either case).
std::optional<PlotFormat> PlotFormatOf(const std::filesystem::path &path);

// One row of the picture: a test's times, summed up.
struct PlotRow {
    std::string name;
    std::uint64_t count = 0; // values
    double minMs = 0;
    double lowerQuartileMs = 0; // nearest rank
    double medianMs = 0;        // the mean of the two middle values for an even count
    double upperQuartileMs = 0; // nearest rank
    double maxMs = 0;
    std::vector<double> sampleMs; // at most kPlotSampleSize values, evenly spread over the ranks
};

inline constexpr std::size_t kPlotSampleSize = 800;

// Needs at least one value.
PlotRow PlotRowOf(std::string name, const speedtest::PassTimes &times);

struct PlotData {
    std::string title;
    std::string subtitle;
    std::string valueLabel; // what one value is ("one call", "one run's average")
    std::vector<PlotRow> rows;
};

// What a picture of the run says under its title: the loops, the warm-up,
// the device library (and the simulator's settings), the host and the date.
std::string PictureSubtitleOf(const exports::RunContext &context);

// Per test that ran, in catalogue order: its per-call times over all runs
// when the run timed each call, else each run's average.
PlotData PlotDataOf(const exports::RunContext &context, const results::Results &results);

// Where the picture's axes, boxes, whiskers, dots and texts go.
Picture PlotPictureOf(const PlotData &data);

// The picture as the bytes of an SVG or PNG file (pictures/picture.h: a PNG
// needs the platform's painter, and throws std::runtime_error without it).
std::string RenderPlot(const PlotData &data, PlotFormat format);

} // namespace pictures
