#pragma once

#include "exports/export.h"
#include "exports/run_context.h"
#include "results/results.h"

#include <string>
#include <string_view>

// The run's results in the Prometheus text exposition format (0.0.4), the
// format that the textfile collectors of node_exporter and windows_exporter
// and the Pushgateway read, so that a lab's benches report to one server.
namespace metrics {

// Every family's name starts with it.
inline constexpr std::string_view kPrefix = "ostrel_speedtest_";

// The upper bounds of the per-call histogram's buckets before the last one
// (+Inf), in microseconds, where each is exact as a double, so that a call
// at a bound is counted in its bucket; `le` gives each in seconds
// ("0.0000625"). The same for every host, run and test, so that
// a fleet's histograms add up with `sum by (le)`. From the USB bus's timing:
// a call on a device ends on a frame boundary (125 us microframes at high
// speed, 1 ms frames at full speed), so its times cluster on multiples of
// 125 us, a microsecond or two either side.
// - Below 62.5 us, calls that never wait for the bus: an octave a bucket.
// - From 62.5 us to 2.0625 ms, a bucket of 125 us around each multiple of
//   125 us (1 to 16 microframes, so 1 and 2 full-speed frames too): every
//   count of frames has its own bucket, centred on it, and
//   histogram_quantile, which interpolates inside a bucket, comes within
//   a few microseconds of the exact median of such a cluster (the figures
//   at the simulator's profiles: docs/measurement.md).
// - Then 1 ms a bucket around 3 to 7 ms (full-speed frames), then 1-2-5
//   steps from 10 ms to 20 s, wide enough for a 10-second call.
// 40 bounds: 43 series per test (41 buckets, _sum and _count), 559 for
// the 13 tests of --all, twice that with --against.
// Every bound from 62.5 us up is a boundary of the pooled per-call store
// (speedtest::PassTimes), so each call is counted in its own bucket; the
// five below sit within its 1 ns buckets.
inline constexpr double kCallBucketBoundsMicroseconds[] = {
    // Octaves below the first microframe.
    1, 2, 4, 8, 16, 32,
    // Around each multiple of 125 us up to 2 ms.
    62.5, 187.5, 312.5, 437.5, 562.5, 687.5, 812.5, 937.5, 1062.5, 1187.5, 1312.5, 1437.5, 1562.5,
    1687.5, 1812.5, 1937.5, 2062.5,
    // Around each millisecond from 3 to 7.
    2500, 3500, 4500, 5500, 6500, 7500,
    // 1-2-5 up to 20 s.
    10e3, 20e3, 50e3, 100e3, 200e3, 500e3, 1e6, 2e6, 5e6, 10e6, 20e6};

// Writes the families below, each with its HELP and TYPE lines, samples
// without timestamps, seconds as the unit, to `sink` in pieces of about
// 64 KiB as they are made (memory does not grow with the text):
//   ostrel_speedtest_info                        one per device library
//   ostrel_speedtest_last_run_timestamp_seconds  when the run ended
//   ostrel_speedtest_call_average_seconds        per test (and side)
//   ostrel_speedtest_errors                      per test (and side)
//   ostrel_speedtest_runs_total                  per test (and side)
//   ostrel_speedtest_call_duration_seconds       histogram, with --per-call
// Each test's series carry `test` (its check box id) and, with two
// libraries, `side` ("A", "B"), as does the info of each library.
void WriteMetrics(const exports::RunContext &context, const results::Results &results,
                  const exports::ExportSink &sink);
// The same, as one text.
std::string Metrics(const exports::RunContext &context, const results::Results &results);

// A label value as the format writes it between double quotes: backslash,
// double quote and line feed escaped; bytes that are no UTF-8 (a file name
// on Linux may hold any) each replaced by U+FFFD, which a server takes
// where it refuses the whole file for one bad byte.
std::string EscapedLabelValue(std::string_view value);

} // namespace metrics
