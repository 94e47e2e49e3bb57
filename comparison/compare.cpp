#include "comparison/compare.h"

#include "platform/quoted.h"
#include "platform/terminal.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"
#include "statistics/mann_whitney.h"
#include "statistics/statistics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <map>
#include <numeric>
#include <streambuf>
#include <unordered_map>
#include <variant>

namespace comparison {

namespace {

using Json = nlohmann::json;
using platform::Quoted;

// Microseconds per unit of Google Benchmark's time units.
std::optional<double> MicrosecondsPer(std::string_view unit) {
    if (unit == "s") {
        return 1e6;
    }
    if (unit == "ms") {
        return 1e3;
    }
    if (unit == "us") {
        return 1.0;
    }
    if (unit == "ns") {
        return 1e-3;
    }
    return std::nullopt;
}

// As Google Benchmark's compare tool: relative to the old value, or to the
// mean of both when the old one is 0.
double ChangePercent(double before, double now) {
    if (before == 0 && now == 0) {
        return 0;
    }
    const double base = before == 0 ? (before + now) / 2 : std::fabs(before);
    return (now - before) / base * 100;
}

// A baseline's tests as they are read: in first-seen order, found by name
// in constant time.
class TimesByName {
public:
    void Add(const std::string &name, double realTimeUs) {
        const auto [slot, added] = index_.try_emplace(name, tests_.size());
        if (added) {
            tests_.push_back({name, {}});
        }
        tests_[slot->second].realTimesUs.push_back(realTimeUs);
    }
    void Clear() {
        tests_.clear();
        index_.clear();
    }
    Baseline Take() {
        index_.clear();
        return std::move(tests_);
    }

private:
    Baseline tests_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Nesting beyond any export's; deeper documents are refused rather than
// walked.
constexpr std::size_t kMaxDepth = 64;

// Error text the parser gives can quote a whole token; a message keeps its
// start.
std::string Shortened(std::string text) {
    constexpr std::size_t kMaxLength = 200;
    if (text.size() > kMaxLength) {
        text.resize(kMaxLength);
        text += "...";
    }
    return text;
}

// Reads a baseline as the parser walks it (nlohmann's SAX interface),
// keeping only each run entry's name, run type, real_time and time_unit:
// memory follows the tests and runs kept, not the document's size.
// Throws BaselineError where the document is not an export.
class BaselineReader {
public:
    explicit BaselineReader(std::string_view source) : source_(source) {}

    // The parser calls these by the names of nlohmann's SAX interface.
    // NOLINTBEGIN(readability-identifier-naming)
    bool null() { return Scalar(Value{}); }
    bool boolean(bool /*value*/) { return Scalar(Value{}); }
    bool number_integer(Json::number_integer_t value) {
        return Scalar(Value{static_cast<double>(value)});
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return Scalar(Value{static_cast<double>(value)});
    }
    bool number_float(Json::number_float_t value, const Json::string_t & /*text*/) {
        return Scalar(Value{value});
    }
    bool string(Json::string_t &value) { return Scalar(Value{std::move(value)}); }
    bool binary(Json::binary_t & /*value*/) { return Scalar(Value{}); }

    bool start_object(std::size_t /*elements*/) { return Open(true); }
    bool start_array(std::size_t /*elements*/) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(Json::string_t &name) {
        if (depth_ == 1) {
            benchmarksNext_ = name == "benchmarks";
            if (benchmarksNext_) {
                // As a JSON object, the last of a repeated key counts.
                haveBenchmarks_ = false;
                times_.Clear();
                index_ = 0;
            }
        } else if (inBenchmarks_ && depth_ == 3) {
            field_ = FieldNamed(name);
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string &lastToken,
                     const nlohmann::detail::exception &error) {
        if (error.id == 406) { // a number beyond the range of a double
            throw BaselineError("baseline " + Quoted(source_) +
                                " holds a number too large to be read, " + Shortened(lastToken) +
                                " (ending at byte " + std::to_string(position) +
                                "): times must be finite numbers");
        }
        // "[json.exception.parse_error.101] parse error at ...": the part
        // after the library's own tag says what and where.
        std::string_view reason = error.what();
        reason.remove_prefix(std::min(reason.size(), reason.find("] ") + 2));
        throw BaselineError("baseline " + Quoted(source_) +
                            " is not JSON: " + Shortened(std::string(reason)));
    }

    // NOLINTEND(readability-identifier-naming)

    Baseline Finish() {
        if (!haveBenchmarks_) {
            throw BaselineError(
                "baseline " + Quoted(source_) +
                " is not laid out as an export of --export-json: no benchmarks array");
        }
        Baseline baseline = times_.Take();
        if (baseline.empty()) {
            throw BaselineError("baseline " + Quoted(source_) + " has no results");
        }
        return baseline;
    }

private:
    // A scalar as far as an entry's fields care: a number, a string or
    // anything else.
    using Value = std::variant<std::monostate, double, std::string>;

    enum class Field { other, name, runType, realTime, timeUnit };

    struct Entry {
        Value name;
        Value runType;
        Value realTime;
        Value timeUnit;
    };

    static Field FieldNamed(std::string_view name) {
        if (name == "name") {
            return Field::name;
        }
        if (name == "run_type") {
            return Field::runType;
        }
        if (name == "real_time") {
            return Field::realTime;
        }
        if (name == "time_unit") {
            return Field::timeUnit;
        }
        return Field::other;
    }

    BaselineError Wrong(const std::string &what) const {
        return BaselineError("baseline " + Quoted(source_) +
                             " is not laid out as an export of --export-json: benchmarks[" +
                             std::to_string(index_) + "] " + what);
    }

    // An entry of the benchmarks array is a value at depth 2 in it.
    bool AtEntry() const { return inBenchmarks_ && depth_ == 2; }

    void SetField(Value value) {
        Value *slot = nullptr;
        switch (field_) {
        case Field::name:
            slot = &entry_.name;
            break;
        case Field::runType:
            slot = &entry_.runType;
            break;
        case Field::realTime:
            slot = &entry_.realTime;
            break;
        case Field::timeUnit:
            slot = &entry_.timeUnit;
            break;
        case Field::other:
            return;
        }
        *slot = std::move(value);
    }

    bool Scalar(Value value) {
        if (depth_ == 1 && benchmarksNext_) {
            benchmarksNext_ = false; // a benchmarks that is not an array
        } else if (AtEntry()) {
            throw Wrong("is not an object");
        } else if (inBenchmarks_ && depth_ == 3) {
            SetField(std::move(value));
        }
        return true;
    }

    bool Open(bool object) {
        if (depth_ == kMaxDepth) {
            throw BaselineError("baseline " + Quoted(source_) + " is nested more than " +
                                std::to_string(kMaxDepth) + " levels deep, which no export is");
        }
        if (depth_ == 1 && benchmarksNext_) {
            benchmarksNext_ = false;
            haveBenchmarks_ = !object;
            inBenchmarks_ = !object;
        } else if (AtEntry()) {
            if (!object) {
                throw Wrong("is not an object");
            }
            entry_ = {};
            field_ = Field::other;
        } else if (inBenchmarks_ && depth_ == 3) {
            SetField(Value{}); // a field of the wrong type
        }
        ++depth_;
        return true;
    }

    bool Close() {
        --depth_;
        if (AtEntry()) {
            AddEntry();
            ++index_;
        } else if (inBenchmarks_ && depth_ == 1) {
            inBenchmarks_ = false;
        }
        return true;
    }

    // Takes a finished entry: a run is kept, an aggregate skipped.
    void AddEntry() {
        const auto *runType = std::get_if<std::string>(&entry_.runType);
        if (runType != nullptr && *runType == "aggregate") {
            return;
        }
        const auto *name = std::get_if<std::string>(&entry_.name);
        if (name == nullptr) {
            throw Wrong("has no name");
        }
        const auto *realTime = std::get_if<double>(&entry_.realTime);
        if (realTime == nullptr) {
            throw Wrong("has no number real_time");
        }
        const auto *unitName = std::get_if<std::string>(&entry_.timeUnit);
        if (unitName == nullptr) {
            throw Wrong("has no time_unit");
        }
        const auto unit = MicrosecondsPer(*unitName);
        if (!unit) {
            throw Wrong("has an unknown time_unit");
        }
        const double realTimeUs = *realTime * *unit;
        // Times no call can take stay out: every statistic of the others
        // is finite (a change against a subnormal time would not be).
        if (!(realTimeUs >= kShortestBaselineTimeUs && realTimeUs <= kLongestBaselineTimeUs)) {
            char value[64];
            std::snprintf(value, sizeof value, "%g", *realTime);
            const char *why = !(realTimeUs > 0)                      ? "; a time must be above 0"
                              : realTimeUs < kShortestBaselineTimeUs ? ", too small to be a time"
                                                                     : ", too large to be a time";
            throw BaselineError("baseline " + Quoted(source_) + ": benchmarks[" +
                                std::to_string(index_) + "] (" + *name + ") has a real_time of " +
                                value + " " + *unitName + why);
        }
        times_.Add(*name, realTimeUs);
    }

    std::string source_;
    std::size_t depth_ = 0;       // containers open
    bool benchmarksNext_ = false; // the next value at depth 1 is "benchmarks"
    bool haveBenchmarks_ = false;
    bool inBenchmarks_ = false;
    std::size_t index_ = 0; // of the entry in the benchmarks array
    Field field_ = Field::other;
    Entry entry_;
    TimesByName times_;
};

// The parser holds a whole token, and the blank space before it, as it
// reads: a stretch without a bracket, comma or colon outside a string (a
// string, a number, blank space) would take memory in proportion to the
// file. No export has one longer than this.
constexpr std::size_t kMaxStretchBytes = std::size_t{1024} * 1024;

// Follows the bytes as the parser will read them, for the longest stretch.
class StretchWatch {
public:
    // False once a stretch is longer than kMaxStretchBytes.
    bool Take(std::string_view bytes) {
        for (const char byte : bytes) {
            if (inString_) {
                if (escaped_) {
                    escaped_ = false;
                } else if (byte == '\\') {
                    escaped_ = true;
                } else if (byte == '"') {
                    inString_ = false;
                }
            } else if (byte == '"') {
                inString_ = true;
            } else if (byte == '{' || byte == '}' || byte == '[' || byte == ']' || byte == ',' ||
                       byte == ':') {
                stretch_ = 0;
                continue;
            }
            if (++stretch_ > kMaxStretchBytes) {
                return false;
            }
        }
        return true;
    }

private:
    bool inString_ = false;
    bool escaped_ = false;
    std::size_t stretch_ = 0;
};

BaselineError StretchTooLong(const std::string &source) {
    return BaselineError("baseline " + Quoted(source) +
                         " holds a value or blank space longer than " +
                         std::to_string(kMaxStretchBytes / 1024) + " KiB, which no export does");
}

// A file's bytes for the parser, counted: beyond its cap it ends
// early and says so, whatever the file is (a FIFO, a device that never
// ends, a file still growing).
class CappedFileBuffer : public std::streambuf {
public:
    explicit CappedFileBuffer(std::uintmax_t maxBytes) : maxBytes_(maxBytes) {}

    bool Open(const std::filesystem::path &path) {
        return file_.open(path, std::ios::in | std::ios::binary) != nullptr;
    }
    bool Exceeded() const { return exceeded_; }
    bool StretchExceeded() const { return stretchExceeded_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        if (exceeded_) {
            return traits_type::eof();
        }
        const std::streamsize read =
            file_.sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        if (read <= 0) {
            return traits_type::eof();
        }
        total_ += static_cast<std::uintmax_t>(read);
        if (total_ > maxBytes_) {
            exceeded_ = true;
            return traits_type::eof();
        }
        if (!stretches_.Take({buffer_.data(), static_cast<std::size_t>(read)})) {
            stretchExceeded_ = exceeded_ = true;
            return traits_type::eof();
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + read);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::filebuf file_;
    std::array<char, std::size_t{64} * 1024> buffer_{};
    std::uintmax_t maxBytes_;
    std::uintmax_t total_ = 0;
    StretchWatch stretches_;
    bool exceeded_ = false;
    bool stretchExceeded_ = false;
};

BaselineError TooLarge(const std::string &source, std::uintmax_t maxBytes) {
    constexpr std::uintmax_t kMiB = std::uintmax_t{1024} * 1024;
    const bool inMiB = maxBytes % kMiB == 0;
    return BaselineError("baseline " + Quoted(source) + " is larger than " +
                         std::to_string(inMiB ? maxBytes / kMiB : maxBytes) +
                         (inMiB ? " MiB" : " bytes") + ", the most a baseline may be");
}

std::string FixedText(double value, int decimals, bool withSign, std::string_view separator) {
    char text[64];
    std::snprintf(text, sizeof text, withSign ? "%+.*f" : "%.*f", decimals, value);
    std::string result(text);
    // snprintf follows the C locale's radix character, which the program
    // leaves at "." or the user's; either way the separator is ours.
    const std::size_t radix = result.find_first_of(".,");
    if (radix != std::string::npos) {
        result.replace(radix, 1, separator);
    }
    return result;
}

// Columns on a terminal: UTF-8's continuation bytes take none.
std::size_t DisplayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

std::string PaddedLeft(const std::string &text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : std::string(width - shown, ' ') + text;
}

std::string PaddedRight(const std::string &text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

std::string NamesLine(std::string_view label, const std::vector<std::string> &names) {
    std::string line(label);
    for (std::size_t i = 0; i < names.size(); ++i) {
        line += (i == 0 ? " " : ", ") + platform::EscapedForTerminal(names[i]);
    }
    return line + "\n";
}

// Which tests a slowdown is judged on the change alone, a line per pair of
// run counts: the gate is never off without saying so.
std::string ChangeAloneLines(const Comparison &comparison) {
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> namesByRuns;
    for (const TestComparison &test : comparison.tests) {
        if (test.decidedOnChangeAlone) {
            namesByRuns[{test.baselineRuns, test.nowRuns}].push_back(test.name);
        }
    }
    std::string text;
    for (const auto &[runs, names] : namesByRuns) {
        const std::string why = runs.first == 1 || runs.second == 1
                                    ? "there is no U test (it needs 2 runs on each side)"
                                    : "the U test cannot reach p < 0.05";
        text +=
            NamesLine("With " + std::to_string(runs.first) + " and " + std::to_string(runs.second) +
                          " runs " + why + ": a slowdown is judged on the change alone for",
                      names);
    }
    return text;
}

} // namespace

Baseline ParseBaseline(std::string_view text, std::string_view source) {
    if (text.size() > kMaxBaselineBytes) {
        throw TooLarge(std::string(source), kMaxBaselineBytes);
    }
    if (!StretchWatch().Take(text)) {
        throw StretchTooLong(std::string(source));
    }
    BaselineReader reader(source);
    nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    return reader.Finish();
}

namespace {

Baseline ReadBaselineFile(const std::filesystem::path &path, std::uintmax_t maxBytes) {
    const std::string name = path.string();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        throw BaselineError("baseline " + Quoted(name) + " is a folder");
    }
    if (std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(path, error) > maxBytes && !error) {
        throw TooLarge(name, maxBytes);
    }
    errno = 0;
    CappedFileBuffer file(maxBytes);
    if (!file.Open(path)) {
        throw BaselineError("cannot read baseline " + Quoted(name) + ": " +
                            std::strerror(errno != 0 ? errno : EIO));
    }
    std::istream stream(&file);
    BaselineReader reader(name);
    try {
        nlohmann::json::sax_parse(stream, &reader);
    } catch (const BaselineError &) {
        // Cut short by the cap, the text ends where it was cut: the size is
        // the reason.
        if (file.Exceeded()) {
            throw file.StretchExceeded() ? StretchTooLong(name) : TooLarge(name, maxBytes);
        }
        throw;
    }
    if (file.Exceeded()) {
        throw file.StretchExceeded() ? StretchTooLong(name) : TooLarge(name, maxBytes);
    }
    return reader.Finish();
}

} // namespace

platform::Expected<Baseline> ReadBaseline(const std::filesystem::path &path,
                                          std::uintmax_t maxBytes) {
    try {
        return ReadBaselineFile(path, maxBytes);
    } catch (const BaselineError &error) {
        return platform::Problem{error.what()};
    }
}

Baseline TimesOf(const results::Results &results, std::string_view side) {
    Baseline times;
    for (const results::TestResults &test : results.Tests()) {
        if (test.side != side) {
            continue;
        }
        TestTimes &ofTest = times.emplace_back();
        ofTest.name = speedtest::SpeedTestName(test.id);
        for (const results::TestRun &run : test.runs) {
            ofTest.realTimesUs.push_back(static_cast<double>(run.averageMs * 1000.0L));
        }
    }
    return times;
}

Comparison Compare(const Baseline &baseline, const Baseline &now) {
    const auto indexOf = [](const Baseline &side) {
        std::unordered_map<std::string_view, const TestTimes *> index;
        for (const TestTimes &test : side) {
            index.emplace(test.name, &test);
        }
        return index;
    };
    const auto baselineByName = indexOf(baseline);
    const auto nowByName = indexOf(now);
    Comparison comparison;
    for (const TestTimes &test : now) {
        const auto before = baselineByName.find(test.name);
        if (before == baselineByName.end()) {
            comparison.onlyNow.push_back(test.name);
            continue;
        }
        const std::vector<double> &beforeUs = before->second->realTimesUs;
        TestComparison row;
        row.name = test.name;
        row.baselineUs = statistics::Median(beforeUs);
        row.nowUs = statistics::Median(test.realTimesUs);
        row.changePercent = ChangePercent(row.baselineUs, row.nowUs);
        row.baselineRuns = beforeUs.size();
        row.nowRuns = test.realTimesUs.size();
        if (row.baselineRuns >= 2 && row.nowRuns >= 2) {
            row.pValue = statistics::MannWhitneyPValue(beforeUs, test.realTimesUs);
        }
        row.decidedOnChangeAlone =
            !row.pValue || !SignificanceReachable(row.baselineRuns, row.nowRuns);
        comparison.tests.push_back(row);
    }
    for (const TestTimes &test : baseline) {
        if (!nowByName.contains(test.name)) {
            comparison.onlyInBaseline.push_back(test.name);
        }
    }
    return comparison;
}

bool SignificanceReachable(std::size_t baselineRuns, std::size_t nowRuns) {
    if (baselineRuns == 0 || nowRuns == 0) {
        return false;
    }
    // The p-value of the most extreme outcome: every baseline run faster
    // than every run now, no two alike.
    std::vector<double> before(baselineRuns);
    std::vector<double> after(nowRuns);
    std::iota(before.begin(), before.end(), 0.0);
    std::iota(after.begin(), after.end(), static_cast<double>(baselineRuns));
    return statistics::MannWhitneyPValue(before, after) < kSignificanceLevel;
}

std::vector<const TestComparison *> SlowerThan(const Comparison &comparison, double percent) {
    std::vector<const TestComparison *> slower;
    for (const TestComparison &test : comparison.tests) {
        const bool significant =
            test.decidedOnChangeAlone || (test.pValue && *test.pValue < kSignificanceLevel);
        if (test.changePercent > percent && significant) {
            slower.push_back(&test);
        }
    }
    return slower;
}

std::string ChangeText(double percent, std::string_view decimalSeparator) {
    return FixedText(percent, 2, true, decimalSeparator) + "%";
}

std::string ComparisonText(const Comparison &comparison, std::string_view baselineName,
                           std::string_view decimalSeparator) {
    return ComparisonText(comparison,
                          {"Compared with " + platform::EscapedForTerminal(baselineName) +
                               " (median of each test's runs)",
                           "Baseline ms", "Now ms"},
                          decimalSeparator);
}

std::string ComparisonText(const Comparison &comparison, const ComparisonSides &sides,
                           std::string_view decimalSeparator) {
    const bool withPValues = std::any_of(comparison.tests.begin(), comparison.tests.end(),
                                         [](const TestComparison &test) { return test.pValue; });
    const auto ms = [&](double us) {
        return speedtest::FormatAverage(static_cast<long double>(us) / 1000.0L, decimalSeparator);
    };
    // The cells first, then each column as wide as its widest cell: a
    // name or figure of any length keeps the columns apart.
    std::vector<std::array<std::string, 5>> rows;
    rows.push_back(
        {"Test", sides.baselineColumn, sides.nowColumn, "Change", withPValues ? "p-value" : ""});
    for (const TestComparison &test : comparison.tests) {
        rows.push_back({platform::EscapedForTerminal(test.name), ms(test.baselineUs),
                        ms(test.nowUs), ChangeText(test.changePercent, decimalSeparator),
                        !withPValues  ? ""
                        : test.pValue ? FixedText(*test.pValue, 4, false, decimalSeparator)
                                      : "-"});
    }
    // Each figure column at least as wide as it has always been, and two
    // spaces wider than its widest cell.
    std::array<std::size_t, 5> widths = {0, 13, 13, 10, 10};
    for (const auto &row : rows) {
        widths[0] = std::max(widths[0], DisplayWidth(row[0]));
        for (std::size_t column = 1; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], DisplayWidth(row[column]) + 2);
        }
    }
    std::string text = "\n" + sides.heading + "\n";
    for (const auto &row : rows) {
        text += PaddedRight(row[0], widths[0]);
        for (std::size_t column = 1; column < (withPValues ? 5 : 4); ++column) {
            text += PaddedLeft(row[column], widths[column]);
        }
        text += "\n";
    }
    text += ChangeAloneLines(comparison);
    if (!comparison.onlyInBaseline.empty()) {
        text += NamesLine("Not in this run:", comparison.onlyInBaseline);
    }
    if (!comparison.onlyNow.empty()) {
        text += NamesLine("Not in the baseline:", comparison.onlyNow);
    }
    return text;
}

std::string SlowerText(const Comparison &comparison, double percent, std::string_view what,
                       std::string_view decimalSeparator) {
    std::string names;
    for (const TestComparison *test : SlowerThan(comparison, percent)) {
        names += (names.empty() ? "" : ", ") + test->name + " (" +
                 ChangeText(test->changePercent, decimalSeparator) + ")";
    }
    if (names.empty()) {
        return "";
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", percent);
    return "slower than " + std::string(what) + " by more than " + std::string(limit) +
           "%: " + names;
}

} // namespace comparison
