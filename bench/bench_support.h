#pragma once

#include "speedtest/types.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the benchmark programs share: a sink that keeps the run's lines, the
// figure read back from them, a reporter that keeps each repetition's time,
// and the summary rows that compare a figure with its baseline.
namespace bench {

// Keeps the lines of a run, as the results box would show them.
class CapturedLines : public speedtest::TResultSink {
public:
    void AddLine(std::string_view line) override { lines_.emplace_back(line); }
    void ClearLines() override { lines_.clear(); }
    const std::vector<std::string> &Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// The figure of the last "Time taken for ..." line in milliseconds, read
// back from the text as the user sees it. Throws std::runtime_error when
// there is no such line or its figure does not parse.
double ReportedMsPerCall(const std::vector<std::string> &lines);

// Settings of a run of one catalogue entry.
speedtest::TRunSettings OnlyTest(speedtest::TSpeedTestId id, std::uint16_t loopCount);

// Sets the simulator's timing profile for this process. The simulator reads
// it at its first call, so this must come before any device call.
void UseSimulatorLatency(const char *profile);

// Prints Google Benchmark's console output and keeps, per benchmark, the
// real time per iteration of every repetition (in the benchmark's unit),
// in the order the repetitions ran.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    void UseColour(bool colour) { output_options_ = colour ? OO_ColorTabular : OO_Tabular; }
    // Empty when the benchmark did not run (filtered out, or failed).
    const std::vector<double> &Times(const std::string &benchmark) const;

private:
    std::map<std::string, std::vector<double>> times_;
};

// Runs the registered benchmarks with their repetitions interleaved at
// random, so that a slow spell of the machine spreads over every benchmark
// instead of falling on one. Returns false when the arguments were invalid.
bool RunInterleaved(int argc, char **argv, RecordingReporter &reporter);

// Prints the results table's rows from what the benchmarks recorded (the
// reporter's times, or the program's own); prints nothing for benchmarks
// that did not run.
using Summary = std::function<void(const RecordingReporter &)>;

// Sets the simulator's timing profile, then loads the device library.
// Prints the problem and returns false when it cannot be loaded.
bool LoadSimulatedDevice(const char *latency);

// Runs the benchmarks interleaved, then the summary. Returns the program's
// exit status: 1 when the arguments were invalid, else 0.
int RunAndSummarise(int argc, char **argv, const Summary &summary);

// A benchmark program's whole main: the simulated device at `latency`,
// the benchmarks, the summary. The exit status is 1 when the device
// library could not be loaded or the arguments were invalid.
int BenchmarkMain(int argc, char **argv, const char *latency, const Summary &summary);

// Runs one iteration's measurement. An exception skips the benchmark with
// its message and returns false: the iteration loop should end.
bool Measured(benchmark::State &state, const std::function<void()> &measure);

// Nanoseconds per pass of `passes` that took `ticks` of the counter.
double NsPerPass(std::int64_t ticks, std::uint16_t passes);

// Median, smallest and largest of a set of values.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};
Spread SpreadOf(std::vector<double> values);

// One row of the results table: a figure against its baseline.
struct Comparison {
    std::string item;  // what is measured
    std::string unit;  // of figure and baseline ("ns", "ms")
    Spread figure;     // over the repetitions
    Spread baseline;   // over the repetitions
    Spread ratio;      // figure / baseline, per repetition
    Spread difference; // figure - baseline, per repetition
    std::string goal;  // as the reader sees it
    bool met = false;  // of the median
    std::string note;  // anything the row needs said
};

// Per repetition i: ratio figure[i] / baseline[i] and difference
// figure[i] - baseline[i], over as many repetitions as both have.
Comparison Compare(std::string item, std::string unit, const std::vector<double> &figure,
                   const std::vector<double> &baseline);

// Prints the row as a Markdown table row, after a header line the first
// time; both start with "| " so scripts can pick them out. A note follows
// on a line of its own that starts with "Note: ".
void PrintRow(const Comparison &row);

} // namespace bench
