/*
 * Turns what a run or Google Benchmark reports into numbers, and those numbers into Markdown rows.
 * Samples come in two ways: parsed from the text of a run's result lines, or collected by the
 * reporter while the benchmarks run, so its times are complete only once RunInterleaved has
 * returned. Compare pairs two such series by index and condenses them into spreads. The caller
 * then fills in goal, verdict and note before PrintRow writes the row.
 */
#include "bench/bench_support.h"

#include "platform/counter.h"
#include "platform/decimal_separator.h"
#include "statistics/statistics.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace bench {

namespace {

// These must match the result line letter for letter, or ReportedMsPerCall throws. From "Time
// taken for X was: 0.25ms per transaction (average)" it cuts out "0.25".
constexpr std::string_view kResultStart = "Time taken for ";
constexpr std::string_view kFigureStart = " was: ";
constexpr std::string_view kFigureEnd = "ms per transaction (average)";

// Five significant digits: enough to tell figures 0.1% apart.
std::string Formatted(const Spread &spread, const std::string &unit) {
    char text[128];
    std::snprintf(text, sizeof text, "%.5g %s [%.5g, %.5g]", spread.median, unit.c_str(),
                  spread.min, spread.max);
    return text;
}

} // namespace

double ReportedMsPerCall(const std::vector<std::string> &lines) {
    const auto line = std::find_if(lines.rbegin(), lines.rend(), [](const std::string &text) {
        return text.starts_with(kResultStart);
    });
    if (line == lines.rend()) {
        throw std::runtime_error("the run reported no figure");
    }
    const std::size_t start = line->find(kFigureStart);
    const std::size_t end = line->rfind(kFigureEnd);
    // No end marker can begin inside " was: ", so once end is not before start, the length
    // computed below cannot wrap around.
    if (start == std::string::npos || end == std::string::npos || end < start) {
        throw std::runtime_error("no figure in: " + *line);
    }
    // The figure carries the user's decimal separator; from_chars wants '.'.
    std::string figure =
        line->substr(start + kFigureStart.size(), end - start - kFigureStart.size());
    const std::string separator = platform::UserDecimalSeparator();
    if (separator != ".") {
        // The separator may be longer than one byte, hence its size in the replacement: with ",",
        // "0,125" becomes "0.125".
        if (const std::size_t at = figure.find(separator); at != std::string::npos) {
            figure.replace(at, separator.size(), ".");
        }
    }
    double value = 0;
    const auto parsed = std::from_chars(figure.data(), figure.data() + figure.size(), value);
    // from_chars reports success even when it stops early, as at the "x" of "1.5x"; only the
    // pointer check rejects such a rest.
    if (parsed.ec != std::errc() || parsed.ptr != figure.data() + figure.size()) {
        throw std::runtime_error("figure does not parse: " + figure);
    }
    return value;
}

speedtest::TRunSettings OnlyTest(speedtest::TSpeedTestId id, std::uint16_t loopCount) {
    speedtest::TRunSettings settings;
    settings.LoopCount = loopCount;
    settings.Enable(id);
    return settings;
}

void UseSimulatorLatency(const char *profile) {
    setenv("KORVAN_SIM_LATENCY", profile, 1);
}

void RecordingReporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        // With repetitions the library also hands over aggregates such as mean and median, which
        // would pass for extra samples. A failed repetition leaves no entry, so later ones move up
        // an index.
        if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
            times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
    }
}

const std::vector<double> &RecordingReporter::Times(const std::string &benchmark) const {
    // Static, so that the returned reference outlives the call.
    static const std::vector<double> kNone;
    const auto found = times_.find(benchmark);
    return found == times_.end() ? kNone : found->second;
}

bool RunInterleaved(int argc, char **argv, RecordingReporter &reporter) {
    std::vector<char *> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave); // a later flag still wins
    int count = static_cast<int>(arguments.size());
    // Colour only on a terminal, unless asked otherwise.
    bool colour = isatty(STDOUT_FILENO) != 0;
    // Must come before Initialize, which removes the flags it recognises from the array. The last
    // colour flag wins.
    for (char *argument : arguments) {
        const std::string_view text(argument);
        if (text.starts_with("--benchmark_color=")) {
            colour = text != "--benchmark_color=false" && text != "--benchmark_color=no";
        }
    }
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return false;
    }
    // The library applies its colour flag only to the reporter it creates itself, so this one has
    // to be told.
    reporter.UseColour(colour);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

double NsPerPass(std::int64_t ticks, std::uint16_t passes) {
    // Converting to double first keeps the product from overflowing 64 bits. At 1 GHz, 20,000,000
    // ticks over 20,000 passes give 1000 ns. `passes` must not be 0.
    return static_cast<double>(ticks) * 1e9 / static_cast<double>(platform::CounterFrequency()) /
           passes;
}

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    const auto [min, max] = std::minmax_element(values.begin(), values.end());
    return {statistics::Median(values), *min, *max};
}

Comparison Compare(std::string item, std::string unit, const std::vector<double> &figure,
                   const std::vector<double> &baseline) {
    // Figures {110, 120} against {100, 100} give ratios {1.1, 1.2} and differences {10, 20}.
    // Unpaired samples at the end of the longer series still count in its own spread below.
    const std::size_t pairs = std::min(figure.size(), baseline.size());
    std::vector<double> ratios;
    std::vector<double> differences;
    for (std::size_t i = 0; i < pairs; ++i) {
        ratios.push_back(figure[i] / baseline[i]);
        differences.push_back(figure[i] - baseline[i]);
    }
    Comparison row;
    row.item = std::move(item);
    row.unit = std::move(unit);
    row.figure = SpreadOf(figure);
    row.baseline = SpreadOf(baseline);
    row.ratio = SpreadOf(ratios);
    row.difference = SpreadOf(differences);
    return row;
}

void PrintRow(const Comparison &row) {
    // One header per process, so successive rows form a single table.
    static bool headerPrinted = false;
    if (!headerPrinted) {
        std::printf(
            "\n| Measurement | Figure: median [min, max] | Baseline | Ratio | Goal | Met |\n"
            "|---|---|---|---|---|---|\n");
        headerPrinted = true;
    }
    char ratio[96];
    std::snprintf(ratio, sizeof ratio, "%.4f [%.4f, %.4f]", row.ratio.median, row.ratio.min,
                  row.ratio.max);
    std::printf("| %s | %s | %s | %s | %s | %s |\n", row.item.c_str(),
                Formatted(row.figure, row.unit).c_str(), Formatted(row.baseline, row.unit).c_str(),
                ratio, row.goal.c_str(), row.met ? "yes" : "no");
    if (!row.note.empty()) {
        std::printf("Note: %s\n", row.note.c_str());
    }
    // Shows each row at once even when the output is a pipe or file, where stdio would hold it
    // back.
    std::fflush(stdout);
}

} // namespace bench
