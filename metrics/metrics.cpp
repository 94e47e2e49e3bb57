/*
 * Writes a run's results as metrics in the Prometheus text format. WriteMetrics sends the families
 * one after another through a PieceBuffer, which gathers whole lines and hands them to the
 * caller's sink in large pieces; Metrics does the same into one string. Each family starts with
 * its HELP and TYPE lines, and its samples must follow before the next family begins. Times are
 * held in milliseconds and bucket bounds in microseconds, while the output is in seconds. The
 * buffer does not flush itself when it is destroyed, so the final Flush is part of the contract.
 */
#include "metrics/metrics.h"

#include "exports/setting_words.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "speedtest/catalogue.h"
#include "statistics/statistics.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION is set by metrics/CMakeLists.txt"
#endif

namespace metrics {

namespace {

constexpr double kSecondsPerMs = 0.001;
// Brings stored times to the unit of the bucket bounds, so that they are compared with the
// constants as written.
constexpr double kMicrosecondsPerMs = 1000;
constexpr double kMicrosecondsPerSecond = 1e6;

// Text for the sink, passed on in pieces of about kPieceBytes.
class PieceBuffer {
public:
    static constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

    // The extra 1024 bytes leave room for the line that takes a piece over the limit, usually
    // without a new allocation.
    explicit PieceBuffer(const exports::ExportSink &sink) : sink_(sink) {
        piece_.reserve(kPieceBytes + 1024);
    }
    // Only appends. The size is checked at line ends, so a piece handed on by EndLine never stops
    // in the middle of a line.
    PieceBuffer &operator<<(std::string_view text) {
        piece_ += text;
        return *this;
    }
    // Ends a line, and passes the piece on once it is large enough.
    void EndLine() {
        piece_ += '\n';
        if (piece_.size() >= kPieceBytes) {
            Flush();
        }
    }
    // The text handed to the sink is cleared right after the call, so a sink must copy what it
    // wants to keep. An empty buffer makes no call.
    void Flush() {
        if (!piece_.empty()) {
            sink_(piece_);
            piece_.clear();
        }
    }

private:
    // A reference, not a copy: the sink must outlive the buffer.
    const exports::ExportSink &sink_;
    std::string piece_;
};

// A sample value as the format reads it (Go's ParseFloat): the shortest
// text that reads back as the same double, whatever the locale.
std::string NumberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    // Spelled out because to_chars would write a positive infinity as inf, without the sign.
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    // The shortest form of a double takes at most 24 characters, so 32 are enough.
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} ? std::string(text.data(), end) : "NaN";
}

// A bucket bound without an exponent ("0.0000625"), as a reader of the
// file would write it in a query.
std::string BoundText(double seconds) {
    // A bound of 62.5 microseconds is 6.25e-05 seconds, which plain to_chars would write with the
    // exponent. A value too small to fit 32 characters in fixed form falls back to NumberText.
    std::array<char, 32> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    return error == std::errc{} ? std::string(text.data(), end) : NumberText(seconds);
}

using Labels = std::vector<std::pair<std::string_view, std::string>>;

// Gives text such as {test="a",side="b"}, or nothing at all, not even braces, for no labels. Only
// the values are escaped; the names must be valid as they are.
std::string LabelsText(const Labels &labels) {
    if (labels.empty()) {
        return {};
    }
    std::string text = "{";
    for (const auto &[name, value] : labels) {
        // A length of 1 means that only the brace is there, so the first label gets no comma.
        if (text.size() > 1) {
            text += ',';
        }
        text.append(name).append("=\"").append(EscapedLabelValue(value)).append("\"");
    }
    return text + "}";
}

// A family's HELP and TYPE lines. The help texts are the tool's own: no
// backslash or line feed to escape.
void Family(PieceBuffer &out, std::string_view name, std::string_view type, std::string_view help) {
    out << "# HELP " << kPrefix << name << " " << help;
    out.EndLine();
    out << "# TYPE " << kPrefix << name << " " << type;
    out.EndLine();
}

// Call it after Family with the same name, except that a histogram's samples add _bucket, _sum or
// _count to the family's name.
void Sample(PieceBuffer &out, std::string_view name, const Labels &labels, double value) {
    out << kPrefix << name << LabelsText(labels) << " " << NumberText(value);
    out.EndLine();
}

Labels TestLabels(const results::TestResults &test) {
    Labels labels{{"test", std::string(speedtest::SpeedTestName(test.id))}};
    // The side is left out when empty, so a run without sides has no empty label.
    if (!test.side.empty()) {
        labels.emplace_back("side", test.side);
    }
    return labels;
}

void WriteInfo(PieceBuffer &out, const exports::RunContext &context) {
    Family(out, "info", "gauge",
           "The run: the tool's version, a device library (its file name and SHA-256; with two "
           "libraries, its side), the loop count, the CSA mode and the A/D buffer kind. Always 1.");
    const std::string loopCount = std::to_string(context.settings.LoopCount);
    const std::string csaMode(exports::WordOf(exports::kCsaModeWords, context.settings.CsaMode));
    const std::string buffer(
        exports::WordOf(exports::kAdBufferKindWords, context.settings.AdBufferKind));
    for (const exports::RunContext::Library &library : context.deviceLibraries) {
        Labels labels;
        if (!library.side.empty()) {
            labels.emplace_back("side", library.side);
        }
        labels.emplace_back("version", OSTREL_VERSION);
        // Only the file name is written, not the folder it lies in.
        labels.emplace_back("library", platform::PathText(library.identity.path.filename()));
        labels.emplace_back("sha256", library.identity.sha256);
        labels.emplace_back("loop_count", loopCount);
        labels.emplace_back("csa_mode", csaMode);
        labels.emplace_back("ad_buffer", buffer);
        Sample(out, "info", labels, 1);
    }
}

void WriteLastRun(PieceBuffer &out, const exports::RunContext &context) {
    Family(out, "last_run_timestamp_seconds", "gauge",
           "When the run ended, in seconds since 1970-01-01 UTC.");
    // Counted in milliseconds first, so the seconds keep three decimals: 1500 ms is written as
    // 1.5.
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(context.time.time_since_epoch());
    Sample(out, "last_run_timestamp_seconds", {}, static_cast<double>(sinceEpoch.count()) / 1000.0);
}

// A gauge or counter with one sample per test.
template <typename Figure>
void WritePerTest(PieceBuffer &out, const results::Results &results, std::string_view name,
                  std::string_view type, std::string_view help, const Figure &figure) {
    Family(out, name, type, help);
    for (const results::TestResults &test : results.Tests()) {
        Sample(out, name, TestLabels(test), figure(test));
    }
}

// The histogram of one test's pooled per-call times.
void WriteHistogram(PieceBuffer &out, const results::TestResults &test) {
    // Built once, at the first call, and shared by all tests. Entry i is the text of bound i in
    // the constant table, and the loop below relies on that match.
    static const std::vector<std::string> bounds = [] {
        std::vector<std::string> texts;
        for (const double bound : kCallBucketBoundsMicroseconds) {
            texts.push_back(BoundText(bound / kMicrosecondsPerSecond));
        }
        return texts;
    }();
    // The walk below passes over the stored buckets once and never goes back, so it needs both
    // these and the bounds in ascending order.
    const std::vector<speedtest::PassTimes::Bucket> stored = test.pooledPasses.Buckets();
    const Labels labels = TestLabels(test);
    // The le label must stay last, since its value is replaced through back() for each bound.
    Labels bucketLabels = labels;
    bucketLabels.emplace_back("le", "");
    auto next = stored.begin();
    std::uint64_t below = 0;
    double sumSeconds = 0;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        // Buckets are cumulative and their bounds inclusive, hence <= and a count that is never
        // reset. With bounds of 50 and 100 microseconds, three calls of 0.04 ms and two of 0.08 ms
        // give 3, then 5.
        for (; next != stored.end() &&
               next->valueMs * kMicrosecondsPerMs <= kCallBucketBoundsMicroseconds[i];
             ++next) {
            below += next->count;
            sumSeconds += next->valueMs * kSecondsPerMs * static_cast<double>(next->count);
        }
        bucketLabels.back().second = bounds[i];
        Sample(out, "call_duration_seconds_bucket", bucketLabels, static_cast<double>(below));
    }
    // Times above the last bound still belong in the sum. Their number appears only in the +Inf
    // bucket.
    for (; next != stored.end(); ++next) {
        sumSeconds += next->valueMs * kSecondsPerMs * static_cast<double>(next->count);
    }
    // The +Inf bucket and the _count sample must be equal in this format, so both come from this
    // one value.
    const auto count = static_cast<double>(test.pooledPasses.Count());
    bucketLabels.back().second = "+Inf";
    Sample(out, "call_duration_seconds_bucket", bucketLabels, count);
    Sample(out, "call_duration_seconds_sum", labels, sumSeconds);
    Sample(out, "call_duration_seconds_count", labels, count);
}

void WriteHistograms(PieceBuffer &out, const results::Results &results) {
    bool any = false;
    for (const results::TestResults &test : results.Tests()) {
        // Tests without per-call times are skipped, and the family's header waits for the first
        // test that has some. If none has, the family is absent altogether.
        if (test.pooledPasses.Count() == 0) {
            continue;
        }
        if (!any) {
            Family(out, "call_duration_seconds", "histogram",
                   "Every timed call of the test's runs (--per-call), in fixed buckets.");
            any = true;
        }
        WriteHistogram(out, test);
    }
}

} // namespace

// Escapes just the backslash, the double quote and the line feed, as the format asks; other valid
// characters pass unchanged. Invalid UTF-8 becomes U+FFFD, one for each step. The loop ends only
// because each step has a length of at least 1.
std::string EscapedLabelValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t at = 0; at < value.size();) {
        const platform::Utf8Step step = platform::Utf8StepAt(value, at);
        if (step.codePoint < 0) {
            escaped += "\xEF\xBF\xBD"; // U+FFFD
        } else if (value[at] == '\\') {
            escaped += "\\\\";
        } else if (value[at] == '"') {
            escaped += "\\\"";
        } else if (value[at] == '\n') {
            escaped += "\\n";
        } else {
            escaped.append(value.substr(at, step.length));
        }
        at += step.length;
    }
    return escaped;
}

void WriteMetrics(const exports::RunContext &context, const results::Results &results,
                  const exports::ExportSink &sink) {
    PieceBuffer out(sink);
    WriteInfo(out, context);
    WriteLastRun(out, context);
    WritePerTest(out, results, "call_average_seconds", "gauge",
                 "The median over the runs of the test's average time per call.",
                 [](const results::TestResults &test) {
                     // The product is formed in long double and rounded to double once, at the
                     // end.
                     return static_cast<double>(statistics::Median(test.AveragesMs()) *
                                                static_cast<long double>(kSecondsPerMs));
                 });
    WritePerTest(out, results, "errors", "gauge",
                 "The OR of every status that the test's calls returned in its runs (0: none).",
                 [](const results::TestResults &test) { return double(test.Errors()); });
    WritePerTest(out, results, "runs_total", "counter", "The runs in which the test finished.",
                 [](const results::TestResults &test) { return double(test.runs.size()); });
    WriteHistograms(out, results);
    // Passes on what is left below the size of a piece. A short output reaches the sink only here.
    out.Flush();
}

std::string Metrics(const exports::RunContext &context, const results::Results &results) {
    std::string text;
    // The sink appends each piece to the string, which copies it before the buffer is cleared.
    WriteMetrics(context, results, [&](std::string_view piece) { text += piece; });
    return text;
}

} // namespace metrics
