#include "pictures/plot.h"

#include "speedtest/catalogue.h"

#include <algorithm>
#include <cctype>

namespace pictures {

std::optional<PlotFormat> PlotFormatOf(const std::filesystem::path &path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".svg") {
        return PlotFormat::svg;
    }
    if (extension == ".png") {
        return PlotFormat::png;
    }
    return std::nullopt;
}

PlotRow PlotRowOf(std::string name, const speedtest::PassTimes &times) {
    PlotRow row;
    row.name = std::move(name);
    row.count = times.Count();
    const std::uint64_t n = row.count;
    const std::vector<std::uint64_t> quartileRanks{(n + 3) / 4, (3 * n + 3) / 4};
    const std::vector<double> quartiles = times.AtRanks(quartileRanks);
    const speedtest::PassSpread spread = times.Spread();
    row.minMs = spread.minMs;
    row.lowerQuartileMs = quartiles[0];
    row.medianMs = spread.medianMs;
    row.upperQuartileMs = quartiles[1];
    row.maxMs = spread.maxMs;

    const std::uint64_t samples = std::min<std::uint64_t>(n, kPlotSampleSize);
    std::vector<std::uint64_t> ranks;
    for (std::uint64_t i = 0; i < samples; ++i) {
        ranks.push_back(samples == 1 ? 1 : 1 + i * (n - 1) / (samples - 1));
    }
    row.sampleMs = times.AtRanks(ranks);
    return row;
}

std::string PictureSubtitleOf(const exports::RunContext &context) {
    std::string subtitle = std::to_string(context.settings.LoopCount) + " loops";
    if (context.warmup > 0) {
        subtitle += ", " + std::to_string(context.warmup) + " warm-up passes";
    }
    subtitle += ", " + std::filesystem::path(context.deviceLibrary).filename().string();
    if (context.simulatorSettings) {
        subtitle += " (simulator";
        for (const auto &[name, value] : *context.simulatorSettings) {
            subtitle += ", " + name + "=" + value;
        }
        subtitle += ")";
    }
    return subtitle + ", " + context.hostName + ", " + context.date;
}

PlotData PlotDataOf(const exports::RunContext &context, const results::Results &results) {
    PlotData data;
    bool perCall = false;
    for (const results::TestResults &test : results.Tests()) {
        const bool hasPasses = test.pooledPasses.Count() > 0;
        perCall = perCall || hasPasses;
        speedtest::PassTimes runAverages;
        for (const results::TestRun &run : test.runs) {
            runAverages.Add(static_cast<double>(run.averageMs));
        }
        data.rows.push_back(PlotRowOf(std::string(speedtest::SpeedTestName(test.id)),
                                      hasPasses ? test.pooledPasses : runAverages));
    }
    const std::size_t runs = results.Runs().size();
    const std::string runCount = std::to_string(runs) + (runs == 1 ? " run" : " runs");
    data.title = perCall ? "Time per call (" + runCount + ")"
                         : "Average time per call, per run (" + runCount + ")";
    data.valueLabel = perCall ? "one call" : "one run's average";
    data.subtitle = PictureSubtitleOf(context);
    return data;
}

} // namespace pictures
