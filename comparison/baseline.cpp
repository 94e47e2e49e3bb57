#include "comparison/baseline.h"

#include "platform/quoted.h"
#include "speedtest/catalogue.h"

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

} // namespace comparison
