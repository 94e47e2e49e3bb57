#pragma once

#include "exports/run_context.h"
#include "results/results.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The run's results as files: Google Benchmark's JSON layout, and CSV.
namespace exports {

// Where an export goes as it is written: pieces in order, of about 64 KiB
// each (the last smaller). What it throws ends the export.
using ExportSink = std::function<void(std::string_view piece)>;

// One entry per test per run, in run order, each test's aggregates (mean,
// median, stddev, cv) after its last run when it ran in two runs or more.
// Times in microseconds, the per-call figures (min, median, p99, max) too;
// numbers with a full stop and full precision. Written an entry at a time,
// so memory does not grow with the text.
void WriteJsonExport(const RunContext &context, const results::Results &results,
                     const ExportSink &sink);
// The same, as one text.
std::string JsonExport(const RunContext &context, const results::Results &results);

// A header row, then one row per test per run with the fields of the
// JSON entries; RFC 4180 (quoted where needed, CRLF line ends). Written a
// row at a time.
void WriteCsvExport(const results::Results &results, const ExportSink &sink);
// The same, as one text.
std::string CsvExport(const results::Results &results);

// The text of one CSV field, quoted when it holds a comma, a quote or a
// line break.
std::string CsvField(std::string_view text);

} // namespace exports
