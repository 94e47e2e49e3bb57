#pragma once

#include "speedtest/run.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The run's results as files: Google Benchmark's JSON layout, and CSV.
namespace report {

// What an export records about the run besides its results.
struct RunContext {
    std::string date; // local time, ISO 8601 with the offset from UTC
    std::string hostName;
    std::string executable;
    unsigned cpuCount = 0;
    std::string buildType;     // "release" or "debug"
    std::string deviceLibrary; // the device library's file as loaded
    // The simulator's variables that are set (the others take its
    // defaults), when the device library is the simulator.
    std::optional<std::vector<std::pair<std::string, std::string>>> simulatorSettings;
    speedtest::TRunSettings settings;
    unsigned repeat = 1;
    unsigned warmup = 0;
    bool perCall = false;
    std::optional<int> deviceIndex; // the chosen index, if not the only device
};

// One entry per test per run, in run order, each test's aggregates (mean,
// median, stddev, cv) after its last run when it ran in two runs or more.
// Times in microseconds, the per-call figures (min, median, p99, max) too;
// numbers with a full stop and full precision.
std::string JsonExport(const RunContext &context, const std::vector<speedtest::RunResult> &runs);

// A header row, then one row per test per run with the fields of the
// JSON entries; RFC 4180 (quoted where needed, CRLF line ends).
std::string CsvExport(const RunContext &context, const std::vector<speedtest::RunResult> &runs);

// The text of one CSV field, quoted when it holds a comma, a quote or a
// line break.
std::string CsvField(std::string_view text);

} // namespace report
