#pragma once

#include "platform/expected.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A baseline: a JSON file in Google Benchmark's layout, as the runner's own
// export writes it, read as each test's run times; and the same times of
// the runs just made.
namespace comparison {

// A baseline file that cannot be used; the text says which and why.
class BaselineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One test's real time per run, in microseconds.
struct TestTimes {
    std::string name;
    std::vector<double> realTimesUs;
};

// Tests with their run times: of a baseline, in the file's order (its
// "iteration" entries, those without a run_type counting as such, grouped
// by name); of the runs just made, in catalogue order.
using TimesPerTest = std::vector<TestTimes>;
using Baseline = TimesPerTest;

// The times a baseline may hold, in microseconds: from a femtosecond,
// below any counter's tick, to about 11.6 days a call.
inline constexpr double kShortestBaselineTimeUs = 1e-9;
inline constexpr double kLongestBaselineTimeUs = 1e12;

// The most a baseline file may hold. The runner's largest export, 10,000
// runs of every test with --per-call, comes to about 68 MB (at most 522
// bytes a run).
inline constexpr std::uintmax_t kMaxBaselineBytes = std::uintmax_t{256} * 1024 * 1024;

// The baseline, or what is wrong with it: a file that cannot be read, is larger than
// maxBytes (a regular file's size is checked before it is read,
// anything else is counted as it is read), is not JSON, or is not laid out
// as an export, or holds a run whose real_time is not above 0. The file is
// read as a stream: what is kept is each test's name and run times, so
// time and memory grow with the file only as far as those do.
// `maxBytes` is there for tests.
platform::Expected<Baseline> ReadBaseline(const std::filesystem::path &path,
                                          std::uintmax_t maxBytes = kMaxBaselineBytes);
// The same for text already read; `source` names it in messages. Throws
// BaselineError with what is wrong.
Baseline ParseBaseline(std::string_view text, std::string_view source);

} // namespace comparison
