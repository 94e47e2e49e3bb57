// The simulator's settings from its korvan-sim.ini and the environment.
// Every message is fit for standard error as it is: no control byte, not
// even a line end; every setting is within its documented range; and a
// valid value set in the environment is the one taken, whatever the file
// says.
//
// Input, in pieces ended by NUL: the file's text, then the values of
// KORVAN_SIM_DEVICES, _LATENCY, _STALL, _DRIFT, _FAULT and _TRACE (a
// missing piece: not set), then the file's name.
#include "device/sim/settings.h"
#include "fuzz/fuzz_input.h"

#include <array>
#include <map>

namespace {

// Piece i + 1 of the input is the value for name i here, so the order is part of the input's
// layout. Adding a name moves the piece that holds the file's name one place on.
constexpr std::array<const char *, 6> kVariables = {"KORVAN_SIM_DEVICES", "KORVAN_SIM_LATENCY",
                                                    "KORVAN_SIM_STALL",   "KORVAN_SIM_DRIFT",
                                                    "KORVAN_SIM_FAULT",   "KORVAN_SIM_TRACE"};

// Finds C0 controls and DEL as single bytes, and C1 controls only as the pair that UTF-8 makes of
// them. A byte from 0x80 to 0x9F without 0xC2 before it is not counted, since it is also a normal
// part of longer characters, as in E2 80 93, a dash.
bool HasControlByte(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0U) == 0x80U) {
            return true; // U+0080 to U+009F
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::vector<std::string_view> pieces =
        fuzz::SplitAtNul({reinterpret_cast<const char *>(data), size});
    // Relies on SplitAtNul giving at least one piece, even for empty input.
    korvan_sim::SettingsFile file{"korvan-sim.ini", std::string(pieces[0])};
    std::map<std::string, std::string> environment;
    // With three pieces, only the first two variables are set. An empty piece still sets its
    // variable, to an empty text, which the lookup tells apart from one that is not set.
    for (std::size_t i = 0; i < kVariables.size() && i + 1 < pieces.size(); ++i) {
        environment[kVariables[i]] = std::string(pieces[i + 1]);
    }
    // The name is piece 7, the eighth. With fewer pieces the default name stays.
    if (pieces.size() > kVariables.size() + 1) {
        file.name = std::string(pieces[kVariables.size() + 1]);
    }
    // The pointers handed out belong to the map's strings, so the map must not change from here
    // on.
    const auto lookup = [&environment](const char *name) -> const char * {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };

    const korvan_sim::SettingsReading reading = korvan_sim::ReadSettings(file, lookup);
    std::string detail = "file " + fuzz::Shown(file.name) + ": " + fuzz::Shown(file.text);
    for (const auto &[name, value] : environment) {
        detail += "\n" + name + "=" + fuzz::Shown(value);
    }
    for (const std::string &message : reading.messages) {
        // A line end is below 0x20 and counts as a control byte, so this also rules out a message
        // of two lines.
        fuzz::Require(message.starts_with("korvan simulator: ") && !HasControlByte(message),
                      "a message is one line of text, fit for a terminal",
                      [&] { return detail + "\nmessage: " + fuzz::Shown(message); });
    }

    const korvan_sim::Settings &settings = reading.settings;
    using std::chrono::milliseconds;
    using Kind = korvan_sim::Latency::Kind;
    fuzz::Require(settings.devices >= 0 && settings.devices <= korvan_sim::kMaxDevices,
                  "0 to 32 devices", detail);
    // The period is held to a range for this kind alone; for other kinds it is not looked at.
    fuzz::Require(settings.latency.kind != Kind::fixedPerTransfer ||
                      (settings.latency.period >= milliseconds(0) &&
                       settings.latency.period <= milliseconds(10000)),
                  "a fixed latency is at most 10000ms", detail);
    // A default Stall passes as it is. Any other needs 0 < length < every, which also makes the
    // period positive: 5ms in every 100ms passes, 100ms in every 100ms does not.
    fuzz::Require(settings.stall == korvan_sim::Stall{} ||
                      (settings.stall.every <= milliseconds(10000) &&
                       settings.stall.length > milliseconds(0) &&
                       settings.stall.length < settings.stall.every),
                  "a stall is shorter than its period, at most 10000ms", detail);
    fuzz::Require(settings.driftPercentPerMinute <= korvan_sim::kMaxDriftPercentPerMinute,
                  "a drift is at most 1000%/min", detail);
    for (const korvan_sim::Fault &fault : settings.faults) {
        fuzz::Require(fault.call >= 1, "a fault's call counts from 1", detail);
    }

    // What the environment sets, valid and not empty, is what is taken.
    const auto set = [&](const char *name) -> std::optional<std::string_view> {
        const char *value = lookup(name);
        // An empty value counts as not set here, so nothing is asked about which setting it leads
        // to.
        if (value == nullptr || *value == '\0') {
            return std::nullopt;
        }
        return std::string_view(value);
    };
    const std::string property = "a valid value of the environment is taken";
    if (const auto text = set("KORVAN_SIM_DEVICES")) {
        // The simulator's own parser decides what is valid. A text it refuses asks nothing of the
        // setting; one it accepts must give the very value in the settings, even where the file
        // sets another. The variables below are checked in the same way.
        const auto value = korvan_sim::ParseDevices(*text);
        fuzz::Require(!value || *value == settings.devices, property, detail);
    }
    if (const auto text = set("KORVAN_SIM_LATENCY")) {
        const auto value = korvan_sim::ParseLatency(*text);
        fuzz::Require(!value || *value == settings.latency, property, detail);
    }
    if (const auto text = set("KORVAN_SIM_STALL")) {
        const auto value = korvan_sim::ParseStall(*text);
        fuzz::Require(!value || *value == settings.stall, property, detail);
    }
    if (const auto text = set("KORVAN_SIM_DRIFT")) {
        const auto value = korvan_sim::ParseDrift(*text);
        fuzz::Require(!value || *value == settings.driftPercentPerMinute, property, detail);
    }
    if (const auto text = set("KORVAN_SIM_FAULT")) {
        // One text can give several faults, and the whole result is compared, so a fault added
        // from the file would show too.
        const auto value = korvan_sim::ParseFaults(*text);
        fuzz::Require(!value || *value == settings.faults, property, detail);
    }
    if (const auto text = set("KORVAN_SIM_TRACE")) {
        const auto value = korvan_sim::ParseTrace(*text);
        fuzz::Require(!value || *value == settings.trace, property, detail);
    }
    return 0;
}
