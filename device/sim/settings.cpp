// Reading the simulator's settings (settings.h) and their messages.
#include "device/sim/settings.h"

#include "platform/paths.h"
#include "platform/terminal.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

namespace korvan_sim {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// ParseTime's limit, in microseconds because that is the smallest unit it accepts.
constexpr std::uint64_t kMaxTimeMicroseconds = 10'000'000; // 10000ms

// A whole decimal number of digits only (no sign, no blanks).
std::optional<std::uint64_t> ParseWhole(std::string_view text) {
    // Without this, empty text would skip the loop and be taken as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, which would otherwise wrap around unnoticed. The
        // largest value, 18446744073709551615, passes: for its last digit 5 the bound is
        // 1844674407370955161, exactly the value so far. With a last digit 6 the bound is one
        // lower and the text is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// A time as a whole number followed by us or ms, at most 10000ms.
std::optional<nanoseconds> ParseTime(std::string_view text) {
    // The shortest time is one digit and a two-letter unit. The test also keeps size() - 2 below
    // from wrapping around.
    if (text.size() < 3) {
        return std::nullopt;
    }
    const std::string_view unit = text.substr(text.size() - 2);
    std::uint64_t scale = 0;
    if (unit == "us") {
        scale = 1;
    } else if (unit == "ms") {
        scale = 1000;
    } else {
        return std::nullopt;
    }
    const auto amount = ParseWhole(text.substr(0, text.size() - 2));
    // The limit is divided rather than the amount multiplied, so a huge amount cannot overflow.
    // For ms the bound is 10000000 / 1000 = 10000: 10000ms passes and 10001ms does not.
    if (!amount || *amount > kMaxTimeMicroseconds / scale) {
        return std::nullopt;
    }
    return microseconds(static_cast<std::int64_t>(*amount * scale));
}

// Built from the enumeration, so that the help text for KORVAN_SIM_FAULT follows when an operation
// is added.
std::string AllOperationNames() {
    std::string names;
    for (std::size_t i = 0; i < kOperationCount; ++i) {
        if (i != 0) {
            names += ", ";
        }
        names += OperationName(static_cast<Operation>(i));
    }
    return names;
}

constexpr std::string_view kMessageStart = "korvan simulator: ";

// The message for an invalid value. The value came from the environment or
// a file: it is escaped, so that it cannot drive the terminal or forge
// lines. `origin` is empty for the environment, "FILE:LINE: " for a file.
std::string Message(std::string_view origin, std::string_view variable, std::string_view value,
                    std::string_view detail, std::string_view accepted,
                    std::string_view defaultUsed) {
    std::string message(kMessageStart);
    message += origin;
    message += variable;
    message += "=\"";
    message += platform::EscapedForTerminal(value);
    message += "\" is not valid";
    message += detail;
    message += "; accepted: ";
    message += accepted;
    message += "; using the default (";
    message += defaultUsed;
    message += ")";
    return message;
}

// One setting: its variable's name, how a value is taken (false for an
// invalid one, with `detail` for its message), and what the message says.
struct Variable {
    const char *name;
    // On failure the function must leave its setting as it was, because the message then says that
    // the default is used. A plain function pointer is enough since the rows' lambdas capture
    // nothing, and it lets the table be constexpr.
    bool (*take)(std::string_view text, Settings &settings, std::string &detail);
    // A function rather than a text, because the row for faults puts its text together at run time
    // from the operation names.
    std::string (*accepted)();
    const char *defaultUsed;
};

// Its size follows from its rows.
constexpr Variable kVariables[] = {
    {"KORVAN_SIM_DEVICES",
     [](std::string_view text, Settings &settings, std::string &) {
         const auto devices = ParseDevices(text);
         // When parsing failed, value_or writes the present value back, so the default stays in
         // place.
         settings.devices = devices.value_or(settings.devices);
         return devices.has_value();
     },
     [] { return std::string("a whole number of devices from 0 to 32"); }, "1 device"},
    {"KORVAN_SIM_LATENCY",
     [](std::string_view text, Settings &settings, std::string &) {
         const auto latency = ParseLatency(text);
         settings.latency = latency.value_or(settings.latency);
         return latency.has_value();
     },
     [] {
         return std::string(
             "usb-high-speed, usb-full-speed, none, or a fixed time per transfer as a whole "
             "number followed by us or ms (such as 250us or 2ms, at most 10000ms)");
     },
     "usb-high-speed"},
    {"KORVAN_SIM_STALL",
     [](std::string_view text, Settings &settings, std::string &) {
         const auto stall = ParseStall(text);
         settings.stall = stall.value_or(settings.stall);
         return stall.has_value();
     },
     [] {
         return std::string(
             "every:P,for:D, no blanks (the device does not respond for D at the start of "
             "every period P from the first call), P and D each a whole number followed by us "
             "or ms, D above 0 and below P, P at most 10000ms (such as every:16ms,for:2ms)");
     },
     "no stall"},
    {"KORVAN_SIM_DRIFT",
     [](std::string_view text, Settings &settings, std::string &) {
         const auto drift = ParseDrift(text);
         settings.driftPercentPerMinute = drift.value_or(settings.driftPercentPerMinute);
         return drift.has_value();
     },
     [] {
         return std::string(
             "N%/min (each call takes longer by N% of its time per minute since the first "
             "call), N a whole number from 0 to 1000 (such as 5%/min)");
     },
     "0%/min, no drift"},
    {"KORVAN_SIM_FAULT",
     [](std::string_view text, Settings &settings, std::string &detail) {
         std::string badItem;
         auto faults = ParseFaults(text, &badItem);
         if (!faults) {
             // Escaped here because Message escapes the value but appends the detail as it is.
             detail = " (item \"" + platform::EscapedForTerminal(badItem) + "\")";
             return false;
         }
         settings.faults = std::move(*faults);
         return true;
     },
     [] {
         return "a comma-separated list (no blanks) of OPERATION@N (the N-th call of that "
                "operation fails) and unplug@N (the device vanishes from the N-th call of any "
                "operation on), N a whole number from 1, OPERATION one of " +
                AllOperationNames();
     },
     "no faults"},
    {kTraceVariable,
     [](std::string_view text, Settings &settings, std::string &) {
         const auto trace = ParseTrace(text);
         settings.trace = trace.value_or(settings.trace);
         return trace.has_value();
     },
     [] { return std::string("1 (trace every call) or 0 (no trace)"); }, "0, no trace"},
};

std::string AllVariableNames() {
    std::string names;
    for (const Variable &variable : kVariables) {
        names += names.empty() ? "" : ", ";
        names += variable.name;
    }
    return names;
}

// Exact and case-sensitive: a name in lower case in the file is reported as not a setting.
bool IsVariableName(std::string_view name) {
    for (const Variable &variable : kVariables) {
        if (name == variable.name) {
            return true;
        }
    }
    return false;
}

// A value and where it came from, as its message says it.
struct Value {
    // Only a view, into the environment's string or the settings file's text; whichever it is must
    // outlive the Value.
    std::string_view text;
    std::string origin;
};

// The file's lines by name: the value and the line number.
using FileLines = std::map<std::string_view, std::pair<std::string_view, int>, std::less<>>;

// Removes spaces and tabs only; ReadLines takes off a carriage return itself, before it calls
// this.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // For " a b " the first index is 1 and the last is 3, so the length is 3 - 1 + 1 = 3 and the
    // inner blank stays.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// "FILE:LINE: ", the start of a message about a line of the file.
std::string LineOrigin(const SettingsFile &file, int line) {
    return platform::EscapedForTerminal(file.name) + ":" + std::to_string(line) + ": ";
}

// The file's NAME=value lines; a message for each line that is not one,
// names no variable or names one again.
FileLines ReadLines(const SettingsFile &file, std::vector<std::string> &messages) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view text = file.text;
    // Some editors put this mark at the start of a UTF-8 file. Left in, it would become part of
    // the first line's name, which would then match no variable.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // The keys and values are views into file.text, so the map may be used only while that
    // SettingsFile lives and is unchanged.
    FileLines lines;
    // The count goes up in the loop header, so lines skipped with continue are counted too and the
    // messages give the line number an editor shows.
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline leaves nothing to read and ends the loop; so does a
        // newline at the very end, which adds no empty line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // For files with CRLF line ends, as the stream is read in binary mode. It must come before
        // Trimmed, which would stop at the carriage return.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        line = Trimmed(line);
        // Only a whole line can be a comment: a # or ; after a value belongs to the value.
        if (line.empty() || line.starts_with('#') || line.starts_with(';')) {
            continue;
        }
        // The first = divides the line, so any later one is part of the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            messages.push_back(std::string(kMessageStart) + LineOrigin(file, number) + "\"" +
                               platform::EscapedForTerminal(line) +
                               "\" is not NAME=value; line ignored");
            continue;
        }
        const std::string_view name = Trimmed(line.substr(0, equals));
        if (!IsVariableName(name)) {
            messages.push_back(std::string(kMessageStart) + LineOrigin(file, number) + "\"" +
                               platform::EscapedForTerminal(name) +
                               "\" is not a setting; accepted: " + AllVariableNames() +
                               "; line ignored");
            continue;
        }
        // try_emplace leaves an existing entry alone and returns it, so the first line for a name
        // wins, even when its value is empty, and its number is at hand for the message.
        const auto [first, added] =
            lines.try_emplace(name, Trimmed(line.substr(equals + 1)), number);
        if (!added) {
            // The name needs no escaping here: it has already matched a name in the table.
            messages.push_back(std::string(kMessageStart) + LineOrigin(file, number) +
                               std::string(name) + " is given again (first on line " +
                               std::to_string(first->second.second) + "); line ignored");
        }
    }
    return lines;
}

// The value of a variable: the environment's when it is set and not empty,
// else the file's when it is not empty.
std::optional<Value> ValueOf(const char *name, const EnvironmentLookup &lookup,
                             const SettingsFile &file, const FileLines &lines) {
    // An empty std::function would throw when called; it is taken as an environment with nothing
    // set.
    const char *set = lookup ? lookup(name) : nullptr;
    if (set != nullptr && *set != '\0') {
        // The empty origin makes the message name the variable alone, without a file and line.
        return Value{set, ""};
    }
    const auto found = lines.find(std::string_view(name));
    // A line such as NAME= counts as not given: the default applies and there is no message.
    if (found == lines.end() || found->second.first.empty()) {
        return std::nullopt;
    }
    return Value{found->second.first, LineOrigin(file, found->second.second)};
}

// The file's text, or nothing (with a message unless it is missing).
std::optional<SettingsFile> LoadSettingsFile(const std::filesystem::path &path,
                                             std::vector<std::string> &messages) {
    const std::string name = platform::PathText(path);
    const std::string start = std::string(kMessageStart) + platform::EscapedForTerminal(name);
    // Records the reason and returns the empty result in one step, so that each failure below is a
    // single return statement.
    const auto notUsed = [&](const std::string &why) {
        messages.push_back(start + why + "; not used");
        return std::nullopt;
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Must come before the test of error, which can be set for a missing file as well; the other
    // way round, the usual case of no file would give a message.
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        return notUsed(" cannot be read (" + error.message() + ")");
    }
    // The status is that of a link's target, so a link to a regular file is accepted. Directories,
    // pipes and devices are refused before they are opened, since reading from a pipe could block.
    if (!std::filesystem::is_regular_file(status)) {
        return notUsed(" is not a regular file");
    }
    // Cleared so that a value left by an earlier call is not reported as the reason. If opening
    // sets none, the message goes without a reason.
    errno = 0;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        const int reason = errno;
        return notUsed(" cannot be read" +
                       (reason == 0 ? "" : " (" + std::generic_category().message(reason) + ")"));
    }
    // One byte more than the largest file, to tell that it is larger.
    std::string text(kMaxSettingsFileBytes + 1, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail flags, which is the normal case here;
    // only bad() tells of a real read error.
    if (stream.bad()) {
        return notUsed(" cannot be read");
    }
    // Cuts off the zero bytes that were not overwritten. A file of 65536 bytes is still used; one
    // more byte in the buffer means that it is too large.
    text.resize(static_cast<std::size_t>(stream.gcount()));
    if (text.size() > kMaxSettingsFileBytes) {
        return notUsed(" is larger than 64 KiB");
    }
    return SettingsFile{name, std::move(text)};
}

} // namespace

Latency Latency::UsbHighSpeed() noexcept {
    return {Kind::busFrames, microseconds(125)};
}
Latency Latency::UsbFullSpeed() noexcept {
    return {Kind::busFrames, milliseconds(1)};
}
Latency Latency::NoTime() noexcept {
    return {Kind::none, nanoseconds(0)};
}
Latency Latency::Fixed(nanoseconds perTransfer) noexcept {
    return {Kind::fixedPerTransfer, perTransfer};
}

std::optional<int> ParseDevices(std::string_view text) {
    const auto value = ParseWhole(text);
    // Compared in 64 bits, before the cast to int could cut off a large number. 0 is valid and
    // gives a bus without devices.
    if (!value || *value > static_cast<std::uint64_t>(kMaxDevices)) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<Latency> ParseLatency(std::string_view text) {
    if (text == "usb-high-speed") {
        return Latency::UsbHighSpeed();
    }
    if (text == "usb-full-speed") {
        return Latency::UsbFullSpeed();
    }
    if (text == "none") {
        return Latency::NoTime();
    }
    // Tried after the fixed words, none of which is a valid time. 0us is accepted and gives a
    // fixed time of zero per transfer.
    if (const auto perTransfer = ParseTime(text)) {
        return Latency::Fixed(*perTransfer);
    }
    return std::nullopt;
}

std::optional<Stall> ParseStall(std::string_view text) {
    constexpr std::string_view kEvery = "every:";
    constexpr std::string_view kFor = ",for:";
    const std::size_t comma = text.find(',');
    // The first comma must begin ",for:". If the text ends sooner, substr returns a shorter piece,
    // which compares unequal.
    if (!text.starts_with(kEvery) || comma == std::string_view::npos ||
        text.substr(comma, kFor.size()) != kFor) {
        return std::nullopt;
    }
    // In every:16ms,for:2ms the comma is at index 10: characters 6 to 9 give 16ms, and the text
    // from index 15 gives 2ms.
    const auto every = ParseTime(text.substr(kEvery.size(), comma - kEvery.size()));
    const auto length = ParseTime(text.substr(comma + kFor.size()));
    // A stall as long as its period would leave no moment at which a transfer could complete.
    if (!every || !length || *length <= nanoseconds(0) || *length >= *every) {
        return std::nullopt;
    }
    return Stall{*every, *length};
}

std::optional<std::uint32_t> ParseDrift(std::string_view text) {
    constexpr std::string_view kUnit = "%/min";
    if (!text.ends_with(kUnit)) {
        return std::nullopt;
    }
    // For 5%/min this parses "5". A bare %/min leaves empty text, which ParseWhole refuses.
    const auto percent = ParseWhole(text.substr(0, text.size() - kUnit.size()));
    if (!percent || *percent > kMaxDriftPercentPerMinute) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*percent);
}

// All or nothing: one bad item discards the whole list, so a run never goes on with only some of
// the faults that were asked for.
std::optional<std::vector<Fault>> ParseFaults(std::string_view text, std::string *badItem) {
    std::vector<Fault> faults;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // An empty text, a doubled comma or a comma at the end each give an empty item. It has no
        // @ and makes the list invalid.
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // The first @ divides the item; a second one would end up in the number, which ParseWhole
        // then refuses.
        const std::size_t at = item.find('@');
        std::optional<Fault> fault;
        if (at != std::string_view::npos) {
            const std::string_view name = item.substr(0, at);
            const auto call = ParseWhole(item.substr(at + 1));
            // Calls are counted from 1, so a fault at call 0 could never happen and is refused
            // instead of being silently without effect.
            if (call && *call >= 1) {
                if (name == "unplug") {
                    // No operation marks the unplug, whose number counts the calls of all
                    // operations together.
                    fault = Fault{std::nullopt, *call};
                } else if (const auto operation = OperationFromName(name)) {
                    fault = Fault{operation, *call};
                }
            }
        }
        if (!fault) {
            if (badItem != nullptr) {
                *badItem = std::string(item);
            }
            return std::nullopt;
        }
        faults.push_back(*fault);
        if (comma == std::string_view::npos) {
            return faults;
        }
        start = comma + 1;
    }
}

std::optional<bool> ParseTrace(std::string_view text) {
    if (text == "0") {
        return false;
    }
    if (text == "1") {
        return true;
    }
    return std::nullopt;
}

SettingsReading ReadSettings(const EnvironmentLookup &lookup) {
    // An empty file has no lines, so only the environment and the defaults count.
    return ReadSettings(SettingsFile{}, lookup);
}

SettingsReading ReadSettings(const SettingsFile &file, const EnvironmentLookup &lookup) {
    SettingsReading reading;
    // Comes first, so that the messages about malformed lines stand before those about invalid
    // values.
    const FileLines lines = ReadLines(file, reading.messages);
    for (const Variable &variable : kVariables) {
        const std::optional<Value> value = ValueOf(variable.name, lookup, file, lines);
        std::string detail;
        // A setting with no value is not touched and keeps the default it got from Settings. The
        // order of the table is the order of these messages.
        if (value && !variable.take(value->text, reading.settings, detail)) {
            reading.messages.push_back(Message(value->origin, variable.name, value->text, detail,
                                               variable.accepted(), variable.defaultUsed));
        }
    }
    return reading;
}

SettingsReading ReadSettingsBeside(const std::filesystem::path &folder,
                                   const EnvironmentLookup &lookup) {
    std::vector<std::string> messages;
    std::optional<SettingsFile> file;
    // With an empty folder the path would be the bare file name, which the system looks up in the
    // current folder.
    if (!folder.empty()) {
        file = LoadSettingsFile(folder / kSettingsFileName, messages);
    }
    // The temporary file text lives until this statement ends. That is enough, because the result
    // holds its own strings and no views into the text.
    SettingsReading reading = ReadSettings(file.value_or(SettingsFile{}), lookup);
    // The message about the file itself goes before those of the settings; a file that was not
    // used can still be followed by messages about the environment.
    messages.insert(messages.end(), std::make_move_iterator(reading.messages.begin()),
                    std::make_move_iterator(reading.messages.end()));
    reading.messages = std::move(messages);
    return reading;
}

} // namespace korvan_sim
