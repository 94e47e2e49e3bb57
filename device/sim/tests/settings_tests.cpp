// The simulator's settings: each variable's accepted forms, the defaults,
// the message for an invalid value, and the settings file's lines and how
// the environment takes precedence over them.
#include "device/sim/settings.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using korvan_sim::Fault;
using korvan_sim::Latency;
using korvan_sim::Operation;
using korvan_sim::ParseDevices;
using korvan_sim::ParseDrift;
using korvan_sim::ParseFaults;
using korvan_sim::ParseLatency;
using korvan_sim::ParseStall;
using korvan_sim::ParseTrace;
using korvan_sim::ReadSettings;
using korvan_sim::ReadSettingsBeside;
using korvan_sim::SettingsFile;
using korvan_sim::SettingsReading;
using korvan_sim::Stall;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using testing::StartsWith;

using Environment = std::map<std::string, std::string>;

// The returned lookup keeps a reference to `environment` and hands out pointers into its strings,
// so the map must outlive each use of the lookup. A call such as ReadSettings(..., LookupIn({}))
// meets this because a temporary map lives until the end of the full expression. A lookup made
// from a temporary and stored in a variable would refer to a destroyed map.
korvan_sim::EnvironmentLookup LookupIn(const Environment &environment) {
    return [&environment](const char *name) -> const char * {
        const auto found = environment.find(name);
        // As with getenv, a name that is not in the map gives null, while a name set to nothing
        // gives a pointer to an empty string. Tests can therefore tell an unset variable from an
        // empty one.
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

// Reads from the given environment alone, with no settings file, so the messages begin with the
// variable's name and carry no file and line.
SettingsReading Read(const Environment &environment) {
    return ReadSettings(LookupIn(environment));
}

TEST(Settings, DefaultsWhenNothingIsSet) {
    const SettingsReading reading = Read({});
    EXPECT_TRUE(reading.messages.empty());
    EXPECT_EQ(reading.settings.devices, 1);
    EXPECT_EQ(reading.settings.latency, Latency::UsbHighSpeed());
    // Comparing with Latency::UsbHighSpeed() would pass whatever period that function gave, so the
    // period is pinned here as well: 125 us is the microframe of high-speed USB.
    EXPECT_EQ(reading.settings.latency.period, microseconds(125));
    EXPECT_EQ(reading.settings.stall, Stall{}) << "no stall";
    EXPECT_EQ(reading.settings.driftPercentPerMinute, 0U);
    EXPECT_TRUE(reading.settings.faults.empty());
    EXPECT_FALSE(reading.settings.trace);
}

// The parsers for devices, latency, stall, drift and trace refuse an empty string when called
// directly, as the tests below check. An empty variable must therefore be recognised before its
// parser is asked; otherwise this environment would give messages instead of silent defaults.
TEST(Settings, EmptyValuesAreDefaults) {
    const SettingsReading reading = Read({{"KORVAN_SIM_DEVICES", ""},
                                          {"KORVAN_SIM_LATENCY", ""},
                                          {"KORVAN_SIM_STALL", ""},
                                          {"KORVAN_SIM_DRIFT", ""},
                                          {"KORVAN_SIM_FAULT", ""},
                                          {"KORVAN_SIM_TRACE", ""}});
    EXPECT_TRUE(reading.messages.empty());
    EXPECT_EQ(reading.settings.devices, 1);
}

// Each value here differs from its default, so a variable that was parsed but never stored in the
// settings would fail its check.
TEST(Settings, AllValid) {
    const SettingsReading reading = Read({{"KORVAN_SIM_DEVICES", "2"},
                                          {"KORVAN_SIM_LATENCY", "usb-full-speed"},
                                          {"KORVAN_SIM_STALL", "every:16ms,for:2ms"},
                                          {"KORVAN_SIM_DRIFT", "5%/min"},
                                          {"KORVAN_SIM_FAULT", "DACDirect@3,unplug@9"},
                                          {"KORVAN_SIM_TRACE", "1"}});
    EXPECT_TRUE(reading.messages.empty());
    EXPECT_EQ(reading.settings.devices, 2);
    EXPECT_EQ(reading.settings.latency, Latency::UsbFullSpeed());
    // One millisecond is the frame of full-speed USB, eight times the 125 us period of the
    // default.
    EXPECT_EQ(reading.settings.latency.period, milliseconds(1));
    // The parentheses around the Stall are needed because the preprocessor does not treat braces
    // as grouping: without them the comma would split the macro's arguments.
    EXPECT_EQ(reading.settings.stall, (Stall{milliseconds(16), milliseconds(2)}));
    EXPECT_EQ(reading.settings.driftPercentPerMinute, 5U);
    // A fault without an operation is an unplug. The vectors are compared element by element, so
    // the faults must come out in the order in which the text lists them.
    const std::vector<Fault> faults = {{Operation::dacDirect, 3}, {std::nullopt, 9}};
    EXPECT_EQ(reading.settings.faults, faults);
    EXPECT_TRUE(reading.settings.trace);
}

// Accepted are decimal digits alone, with a value from 0 to 32. Leading zeros do not change the
// base or the value, so "007" is 7.
TEST(Settings, Devices) {
    EXPECT_EQ(ParseDevices("0"), 0);
    EXPECT_EQ(ParseDevices("1"), 1);
    EXPECT_EQ(ParseDevices("2"), 2);
    EXPECT_EQ(ParseDevices("32"), 32);
    EXPECT_EQ(ParseDevices("007"), 7);
    // These cover the value just above the range, signs, a fraction, blanks on either side and a
    // word. The last has twenty digits and does not fit in 64 bits, so it must be refused and not
    // wrap round to a number that might fall within the range.
    for (const char *bad :
         {"", "33", "-1", "+1", "1.5", " 1", "1 ", "one", "99999999999999999999"}) {
        EXPECT_FALSE(ParseDevices(bad)) << bad;
    }
}

// A latency is one of three names or a fixed time, and a fixed time needs both a whole number and
// its unit. The limit of 10000ms is itself accepted, and 10001ms is the first whole millisecond
// above it.
TEST(Settings, Latency) {
    EXPECT_EQ(ParseLatency("usb-high-speed"), Latency::UsbHighSpeed());
    EXPECT_EQ(ParseLatency("usb-full-speed"), Latency::UsbFullSpeed());
    EXPECT_EQ(ParseLatency("none"), Latency::NoTime());
    EXPECT_EQ(ParseLatency("250us"), Latency::Fixed(microseconds(250)));
    EXPECT_EQ(ParseLatency("2ms"), Latency::Fixed(milliseconds(2)));
    EXPECT_EQ(ParseLatency("0us"), Latency::Fixed(microseconds(0)));
    EXPECT_EQ(ParseLatency("10000ms"), Latency::Fixed(milliseconds(10000)));
    // Case and blanks count: "2MS" and "USB-HIGH-SPEED" are refused, and so is a name with a blank
    // after it. The parser does not trim; blanks around a value in the settings file are removed
    // before the value gets here.
    for (const char *bad : {"", "fast", "250", "us", "ms", "2 ms", "2MS", "2s", "-5us", "1.5ms",
                            "10001ms", "usb-high-speed ", "USB-HIGH-SPEED", "high-speed"}) {
        EXPECT_FALSE(ParseLatency(bad)) << bad;
    }
}

// A stall needs 0 < D < P and P at most 10000ms. The two times may have different units and are
// compared as durations, not as bare numbers: "every:1ms,for:999us" is valid because 999 us is
// less than 1000 us, although 999 is greater than 1.
TEST(Settings, Stall) {
    const std::vector<std::pair<const char *, Stall>> valid = {
        {"every:16ms,for:2ms", {milliseconds(16), milliseconds(2)}},
        {"every:125us,for:1us", {microseconds(125), microseconds(1)}},
        {"every:1ms,for:999us", {milliseconds(1), microseconds(999)}},
        {"every:10000ms,for:9999ms", {milliseconds(10000), milliseconds(9999)}},
        {"every:2ms,for:0500us", {milliseconds(2), microseconds(500)}},
    };
    for (const auto &[text, stall] : valid) {
        EXPECT_EQ(ParseStall(text), stall) << text;
    }
    // The form is fixed: `every` before `for`, one comma, lower case, a unit on both numbers, and
    // nothing before, between or after. Among the well-formed ones, D of zero is refused, and so
    // is D equal to P, as in "every:2ms,for:2ms", where the device would never respond.
    for (const char *bad : {"",
                            "none",
                            "16ms,2ms",
                            "every:16ms",
                            "for:2ms",
                            "every:16ms,for:",
                            "every:,for:2ms",
                            "for:2ms,every:16ms",
                            "every:16ms;for:2ms",
                            "every:16ms, for:2ms",
                            "every: 16ms,for:2ms",
                            "every:16ms,for:2ms,",
                            "every:16ms,for:2ms,for:1ms",
                            "every:16ms,,for:2ms",
                            "EVERY:16ms,FOR:2ms",
                            "every=16ms,for=2ms",
                            "every:16,for:2",
                            "every:16s,for:2s",
                            "every:1.5ms,for:1ms",
                            "every:16ms,for:0ms",
                            "every:16ms,for:0us",
                            "every:2ms,for:2ms",
                            "every:2ms,for:3ms",
                            "every:10001ms,for:2ms",
                            "every:0ms,for:0ms",
                            "every:-16ms,for:2ms"}) {
        EXPECT_FALSE(ParseStall(bad)) << bad;
    }
}

// A whole number from 0 to 1000 must be followed by exactly "%/min". As with the device count,
// leading zeros are allowed, signs and fractions are not, and a number too long for 64 bits is
// refused.
TEST(Settings, Drift) {
    EXPECT_EQ(ParseDrift("5%/min"), 5U);
    EXPECT_EQ(ParseDrift("0%/min"), 0U);
    EXPECT_EQ(ParseDrift("1000%/min"), 1000U);
    EXPECT_EQ(ParseDrift("007%/min"), 7U);
    for (const char *bad :
         {"", "5", "5%", "%/min", "5%/s", "5%/MIN", "5 %/min", "5%/min ", "0.5%/min", "-5%/min",
          "+5%/min", "1001%/min", "5%min", "5/min", "99999999999999999999%/min"}) {
        EXPECT_FALSE(ParseDrift(bad)) << bad;
    }
}

// Each item is a name, an @ and a call number from 1. The items are kept in the order given, and
// unplug becomes a fault with no operation.
TEST(Settings, Faults) {
    EXPECT_EQ(ParseFaults("DACDirect@3"), (std::vector<Fault>{{Operation::dacDirect, 3}}));
    EXPECT_EQ(ParseFaults("unplug@1"), (std::vector<Fault>{{std::nullopt, 1}}));
    EXPECT_EQ(ParseFaults("GetDevices@1,KORVAN_CloseDevice@4,unplug@10,GenericVendorRead@2"),
              (std::vector<Fault>{{Operation::getDevices, 1},
                                  {Operation::closeDevice, 4},
                                  {std::nullopt, 10},
                                  {Operation::genericVendorRead, 2}}));
    // Builds an item from each operation's own name and expects the parser to give the same
    // operation back, so OperationName and ParseFaults have to agree. An operation added to the
    // enum is covered without a change here, as long as the values run from 0 to kOperationCount -
    // 1 without a gap.
    for (std::size_t i = 0; i < korvan_sim::kOperationCount; ++i) {
        const auto operation = static_cast<Operation>(i);
        const std::string text = std::string(korvan_sim::OperationName(operation)) + "@5";
        EXPECT_EQ(ParseFaults(text), (std::vector<Fault>{{operation, 5}})) << text;
    }
    // Maps each invalid text to the item that must be reported for it. The text is split at commas
    // without trimming, so "DACDirect@1, unplug@2" reports " unplug@2" with its leading blank, and
    // a comma at either end leaves an empty item, reported as "". An item is reported whole, as
    // with "DACDirect@1@2", not just from the character that spoils it.
    const std::map<std::string, std::string> bad = {
        {"DACDirect@0", "DACDirect@0"},
        {"DACDirect", "DACDirect"},
        {"dacdirect@1", "dacdirect@1"},
        {"DACDirect@x", "DACDirect@x"},
        {"DACDirect@1,", ""},
        {",DACDirect@1", ""},
        {"DACDirect@1, unplug@2", " unplug@2"},
        {"Foo@1", "Foo@1"},
        {"unplug@", "unplug@"},
        {"@3", "@3"},
        {"Unplug@3", "Unplug@3"},
        {"DACDirect@1@2", "DACDirect@1@2"},
        {"DACDirect@-1", "DACDirect@-1"},
    };
    for (const auto &[text, item] : bad) {
        // Starts as something no case expects. Were it empty, the cases whose bad item is "" would
        // pass even if ParseFaults never wrote to it.
        std::string badItem = "?";
        EXPECT_FALSE(ParseFaults(text, &badItem)) << text;
        EXPECT_EQ(badItem, item) << text;
    }
}

// The text must be exactly one character, 0 or 1. Unlike the numbers of the other settings, it may
// not have a leading zero, so "01" is refused.
TEST(Settings, Trace) {
    EXPECT_EQ(ParseTrace("1"), true);
    EXPECT_EQ(ParseTrace("0"), false);
    for (const char *bad : {"", "yes", "true", "2", "01", " 1"}) {
        EXPECT_FALSE(ParseTrace(bad)) << bad;
    }
}

// An invalid value: one message naming the variable, the value and the
// accepted forms, and saying which default is used instead.
TEST(Settings, InvalidValuesAreReportedAndTheDefaultUsed) {
    // Stall and drift are not set here and so give no message, which leaves four. The messages
    // follow a fixed order of the variables, not the map's alphabetical one, in which the fault
    // would come before the latency.
    const SettingsReading reading = Read({{"KORVAN_SIM_DEVICES", "two"},
                                          {"KORVAN_SIM_LATENCY", "fast"},
                                          {"KORVAN_SIM_FAULT", "DACDirect@2,DACDirect@0"},
                                          {"KORVAN_SIM_TRACE", "yes"}});
    // ASSERT, not EXPECT, because the checks below index the vector: with fewer messages they
    // would read past its end.
    ASSERT_EQ(reading.messages.size(), 4U);
    EXPECT_EQ(reading.messages[0],
              "korvan simulator: KORVAN_SIM_DEVICES=\"two\" is not valid; accepted: a whole "
              "number of devices from 0 to 32; using the default (1 device)");
    EXPECT_EQ(reading.messages[1],
              "korvan simulator: KORVAN_SIM_LATENCY=\"fast\" is not valid; accepted: "
              "usb-high-speed, usb-full-speed, none, or a fixed time per transfer as a whole "
              "number followed by us or ms (such as 250us or 2ms, at most 10000ms); using the "
              "default (usb-high-speed)");
    // For a list, the message quotes both the whole value and the item at fault, here the second
    // of two. The operation names are spelled out, so this text has to change together with the
    // list of operations in the message.
    EXPECT_EQ(reading.messages[2],
              "korvan simulator: KORVAN_SIM_FAULT=\"DACDirect@2,DACDirect@0\" is not valid (item "
              "\"DACDirect@0\"); accepted: a comma-separated list (no blanks) of OPERATION@N (the "
              "N-th call of that operation fails) and unplug@N (the device vanishes from the N-th "
              "call of any operation on), N a whole number from 1, OPERATION one of GetDevices, "
              "KORVAN_CloseDevice, ResolveDeviceIndex, DACDirect, DACSetBoardRange, DIO_ReadAll, "
              "DIO_WriteAll, ADC_GetScanV, ADC_CSA_InitFastScanV, ADC_CSA_GetFastScanV, "
              "ADC_CSA_ResetFastScanV, CTR_StartOutputFreq, GenericVendorRead, "
              "GenericVendorWrite; using the default (no faults)");
    EXPECT_EQ(reading.messages[3],
              "korvan simulator: KORVAN_SIM_TRACE=\"yes\" is not valid; accepted: 1 (trace every "
              "call) or 0 (no trace); using the default (0, no trace)");
    EXPECT_EQ(reading.settings.devices, 1);
    EXPECT_EQ(reading.settings.latency, Latency::UsbHighSpeed());
    EXPECT_TRUE(reading.settings.faults.empty()) << "no part of an invalid plan is used";
    EXPECT_FALSE(reading.settings.trace);
}

// A value that reaches the terminal cannot drive it: control characters in
// an invalid value are written as escapes in its message.
TEST(Settings, ControlCharactersInAnInvalidValueAreEscaped) {
    // The values hold an escape sequence, a carriage return that would let the following text
    // overwrite the start of the line, and a DEL. The bytes c2 9b are the UTF-8 form of U+009B, a
    // control character that some terminals take as the start of a sequence, although neither byte
    // is below 0x20. The last value is four plain characters, beginning with a typed backslash.
    const SettingsReading reading = Read({{"KORVAN_SIM_DEVICES", "\x1b]0;owned\x07\x1b[2J"},
                                          {"KORVAN_SIM_LATENCY", "fast\rkorvan: all fine\n"},
                                          {"KORVAN_SIM_FAULT", "DACDirect@1,x\x7f\xc2\x9b@2"},
                                          {"KORVAN_SIM_TRACE", "\\x1b"}});
    ASSERT_EQ(reading.messages.size(), 4U);
    EXPECT_THAT(reading.messages[0], StartsWith("korvan simulator: KORVAN_SIM_DEVICES="
                                                "\"\\x1b]0;owned\\x07\\x1b[2J\" is not valid;"));
    EXPECT_THAT(reading.messages[1], StartsWith("korvan simulator: KORVAN_SIM_LATENCY="
                                                "\"fast\\rkorvan: all fine\\n\" is not valid;"));
    // The bad item is repeated in the message, so it has to be escaped there as well as in the
    // quoted value.
    EXPECT_THAT(reading.messages[2],
                StartsWith("korvan simulator: KORVAN_SIM_FAULT=\"DACDirect@1,x\\x7f\\xc2\\x9b@2\" "
                           "is not valid (item \"x\\x7f\\xc2\\x9b@2\");"));
#if defined(_WIN32)
    // Where the backslash separates a path's folders, it is shown as typed.
    EXPECT_THAT(reading.messages[3],
                StartsWith("korvan simulator: KORVAN_SIM_TRACE=\"\\x1b\" is not valid;"));
#else
    EXPECT_THAT(reading.messages[3],
                StartsWith("korvan simulator: KORVAN_SIM_TRACE=\"\\\\x1b\" is not valid;"))
        << "a backslash is escaped too, so an escape in the message is never the user's";
#endif
    for (const std::string &message : reading.messages) {
        for (const char c : message) {
            // Without the cast, a byte from 0x80 up would be negative where char is signed and
            // would fail the comparison with 0x20. Such bytes pass this check; the expected texts
            // above are what pin the escaping of c2 9b.
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << message;
        }
    }
}

// The stall is well formed but breaks the rule that D is below P; the drift lacks its "/min". Both
// messages state the rule, so a change to a limit has to be made in the parser and in these texts.
TEST(Settings, InvalidStallAndDriftAreReportedAndTheDefaultUsed) {
    const SettingsReading reading =
        Read({{"KORVAN_SIM_STALL", "every:2ms,for:2ms"}, {"KORVAN_SIM_DRIFT", "5%"}});
    ASSERT_EQ(reading.messages.size(), 2U);
    EXPECT_EQ(reading.messages[0],
              "korvan simulator: KORVAN_SIM_STALL=\"every:2ms,for:2ms\" is not valid; accepted: "
              "every:P,for:D, no blanks (the device does not respond for D at the start of every "
              "period P from the first call), P and D each a whole number followed by us or ms, D "
              "above 0 and below P, P at most 10000ms (such as every:16ms,for:2ms); using the "
              "default (no stall)");
    EXPECT_EQ(reading.messages[1],
              "korvan simulator: KORVAN_SIM_DRIFT=\"5%\" is not valid; accepted: N%/min (each "
              "call takes longer by N% of its time per minute since the first call), N a whole "
              "number from 0 to 1000 (such as 5%/min); using the default (0%/min, no drift)");
    EXPECT_EQ(reading.settings.stall, Stall{});
    EXPECT_EQ(reading.settings.driftPercentPerMinute, 0U);
}

// The variables are judged one at a time: 33 devices is one above the limit and falls back to 1,
// while the valid latency beside it is still used.
TEST(Settings, OneInvalidValueLeavesTheOthers) {
    const SettingsReading reading =
        Read({{"KORVAN_SIM_DEVICES", "33"}, {"KORVAN_SIM_LATENCY", "2ms"}});
    ASSERT_EQ(reading.messages.size(), 1U);
    EXPECT_NE(reading.messages[0].find("KORVAN_SIM_DEVICES=\"33\""), std::string::npos);
    EXPECT_EQ(reading.settings.devices, 1);
    EXPECT_EQ(reading.settings.latency, Latency::Fixed(milliseconds(2)));
}

// A settings file's lines: what each gives, what is ignored, and the
// environment's precedence, as (file, environment) -> (settings, messages).
TEST(SettingsFile, Lines) {
    // ReadSettings is given the file's text directly, so this path is not opened. It serves as the
    // name that the messages put before the line number.
    constexpr const char *kFile = "/lab/fast/korvan-sim.ini";
    // The names as the messages for an unknown name list them, in the order in which the messages
    // give them.
    constexpr const char *kVariables = "KORVAN_SIM_DEVICES, KORVAN_SIM_LATENCY, "
                                       "KORVAN_SIM_STALL, KORVAN_SIM_DRIFT, KORVAN_SIM_FAULT, "
                                       "KORVAN_SIM_TRACE";
    // One row of the table. The devices, latency and trace are checked for each row, so a row must
    // state the default (1, high speed, false) for those it does not set. Stall, drift and faults
    // are not compared here, so a row that set them would need a check of its own.
    struct Case {
        const char *what;
        std::string text;
        Environment environment;
        int devices;
        Latency latency;
        bool trace;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"names and values trimmed; comments, blank lines and a last line without newline",
         "# timing of the slow rig\n"
         "  ; KORVAN_SIM_DEVICES=9\n"
         "\n"
         " \t \n"
         "  KORVAN_SIM_LATENCY = 1ms  \n"
         "\tKORVAN_SIM_TRACE\t=\t1\n"
         "KORVAN_SIM_DEVICES=2",
         {},
         2,
         Latency::Fixed(milliseconds(1)),
         true,
         {}},
        {"a byte-order mark and CR LF line ends",
         "\xEF\xBB\xBFKORVAN_SIM_LATENCY=none\r\nKORVAN_SIM_DEVICES=3\r\n\r\n",
         {},
         3,
         Latency::NoTime(),
         false,
         {}},
        {"an empty file", "", {}, 1, Latency::UsbHighSpeed(), false, {}},
        {"an empty value takes the default",
         "KORVAN_SIM_LATENCY=\nKORVAN_SIM_TRACE=1\n",
         {},
         1,
         Latency::UsbHighSpeed(),
         true,
         {}},
        {"an invalid value: the environment's message after the file and line",
         "KORVAN_SIM_DEVICES=2\nKORVAN_SIM_LATENCY=fast\n",
         {},
         2,
         Latency::UsbHighSpeed(),
         false,
         {"korvan simulator: /lab/fast/korvan-sim.ini:2: KORVAN_SIM_LATENCY=\"fast\" is not "
          "valid; accepted: usb-high-speed, usb-full-speed, none, or a fixed time per transfer "
          "as a whole number followed by us or ms (such as 250us or 2ms, at most 10000ms); "
          "using the default (usb-high-speed)"}},
        {"lines that are not settings are ignored; the first of two lines of a name counts",
         "KORVAN_SIM_LATENCY=1ms\n"
         "KORVAN_SIM_LATENCYY=2ms\n"
         "KORVAN_SIM_TRACE\n"
         "korvan_sim_trace=1\n"
         "KORVAN_SIM_LATENCY=none\n"
         "=1\n"
         "KORVAN_SIM_TRACE=1 # on\n",
         {},
         1,
         Latency::Fixed(milliseconds(1)),
         false,
         {std::string("korvan simulator: /lab/fast/korvan-sim.ini:2: \"KORVAN_SIM_LATENCYY\" is "
                      "not a setting; accepted: ") +
              kVariables + "; line ignored",
          "korvan simulator: /lab/fast/korvan-sim.ini:3: \"KORVAN_SIM_TRACE\" is not "
          "NAME=value; line ignored",
          std::string("korvan simulator: /lab/fast/korvan-sim.ini:4: \"korvan_sim_trace\" is not "
                      "a setting; accepted: ") +
              kVariables + "; line ignored",
          "korvan simulator: /lab/fast/korvan-sim.ini:5: KORVAN_SIM_LATENCY is given again "
          "(first on line 1); line ignored",
          std::string("korvan simulator: /lab/fast/korvan-sim.ini:6: \"\" is not a setting; "
                      "accepted: ") +
              kVariables + "; line ignored",
          "korvan simulator: /lab/fast/korvan-sim.ini:7: KORVAN_SIM_TRACE=\"1 # on\" is not "
          "valid; accepted: 1 (trace every call) or 0 (no trace); using the default (0, no "
          "trace)"}},
        {"a variable set in the environment takes the place of the file's line; an empty one "
         "does not",
         "KORVAN_SIM_LATENCY=1ms\nKORVAN_SIM_TRACE=1\nKORVAN_SIM_DEVICES=4\n",
         {{"KORVAN_SIM_LATENCY", "none"}, {"KORVAN_SIM_TRACE", ""}},
         4,
         Latency::NoTime(),
         true,
         {}},
        {"the file's line for a name set in the environment is not read",
         "KORVAN_SIM_LATENCY=fast\n",
         {{"KORVAN_SIM_LATENCY", "2ms"}},
         1,
         Latency::Fixed(milliseconds(2)),
         false,
         {}},
        {"an invalid value in the environment takes the default, not the file's value",
         "KORVAN_SIM_DEVICES=2\n",
         {{"KORVAN_SIM_DEVICES", "two"}},
         1,
         Latency::UsbHighSpeed(),
         false,
         {"korvan simulator: KORVAN_SIM_DEVICES=\"two\" is not valid; accepted: a whole number "
          "of devices from 0 to 32; using the default (1 device)"}},
        {"a byte-order mark only at the start; a lone CR stays in the value",
         "KORVAN_SIM_DEVICES=2\n\xEF\xBB\xBFKORVAN_SIM_TRACE=1\nKORVAN_SIM_LATENCY=1ms\r\r\n",
         {},
         2,
         Latency::UsbHighSpeed(),
         false,
         {std::string("korvan simulator: /lab/fast/korvan-sim.ini:2: \"\xEF\xBB\xBFKORVAN_SIM_"
                      "TRACE\" is not a setting; accepted: ") +
              kVariables + "; line ignored",
          "korvan simulator: /lab/fast/korvan-sim.ini:3: KORVAN_SIM_LATENCY=\"1ms\\r\" is not "
          "valid; accepted: usb-high-speed, usb-full-speed, none, or a fixed time per transfer "
          "as a whole number followed by us or ms (such as 250us or 2ms, at most 10000ms); "
          "using the default (usb-high-speed)"}},
    };
    for (const Case &c : cases) {
        const SettingsReading reading =
            ReadSettings(SettingsFile{kFile, c.text}, LookupIn(c.environment));
        EXPECT_EQ(reading.settings.devices, c.devices) << c.what;
        EXPECT_EQ(reading.settings.latency, c.latency) << c.what;
        EXPECT_EQ(reading.settings.trace, c.trace) << c.what;
        // Compares the whole list, so a missing, extra or reordered message fails the row, and an
        // empty list means that the row must be silent.
        EXPECT_EQ(reading.messages, c.messages) << c.what;
    }
}

// Every variable of the environment is a name of the file, with the same
// parser behind it.
TEST(SettingsFile, TakesEveryVariable) {
    // The values are those of the AllValid test, and so are the expected settings, but here they
    // come from the file while the environment is empty.
    const SettingsReading reading =
        ReadSettings(SettingsFile{"korvan-sim.ini", "KORVAN_SIM_DEVICES=2\n"
                                                    "KORVAN_SIM_LATENCY=usb-full-speed\n"
                                                    "KORVAN_SIM_STALL=every:16ms,for:2ms\n"
                                                    "KORVAN_SIM_DRIFT=5%/min\n"
                                                    "KORVAN_SIM_FAULT=DACDirect@3,unplug@9\n"
                                                    "KORVAN_SIM_TRACE=1\n"},
                     LookupIn({}));
    EXPECT_TRUE(reading.messages.empty());
    EXPECT_EQ(reading.settings.devices, 2);
    EXPECT_EQ(reading.settings.latency, Latency::UsbFullSpeed());
    EXPECT_EQ(reading.settings.stall, (Stall{milliseconds(16), milliseconds(2)}));
    EXPECT_EQ(reading.settings.driftPercentPerMinute, 5U);
    const std::vector<Fault> faults = {{Operation::dacDirect, 3}, {std::nullopt, 9}};
    EXPECT_EQ(reading.settings.faults, faults);
    EXPECT_TRUE(reading.settings.trace);
}

// Text of the file that reaches the terminal cannot drive it: the file's
// name, a value and a name are escaped in their messages.
TEST(SettingsFile, ControlCharactersInMessagesAreEscaped) {
    // Each of the three lines fails in its own way: an invalid value, an unknown name, and text
    // without an =. The CR in the third stands in the middle of the text and does not end the
    // line, so it has to be escaped too.
    const SettingsReading reading = ReadSettings(
        SettingsFile{"/lab/\x1b[2J/korvan-sim.ini",
                     "KORVAN_SIM_TRACE=\x1b]0;owned\x07\nKORVAN\x1b[1A=1\nplain\rtext\n"},
        LookupIn({}));
    ASSERT_EQ(reading.messages.size(), 3U);
    EXPECT_THAT(reading.messages[0], StartsWith("korvan simulator: /lab/\\x1b[2J/korvan-sim.ini:2: "
                                                "\"KORVAN\\x1b[1A\" is not a setting;"));
    EXPECT_THAT(reading.messages[1], StartsWith("korvan simulator: /lab/\\x1b[2J/korvan-sim.ini:3: "
                                                "\"plain\\rtext\" is not NAME=value;"));
    EXPECT_THAT(reading.messages[2],
                StartsWith("korvan simulator: /lab/\\x1b[2J/korvan-sim.ini:1: "
                           "KORVAN_SIM_TRACE=\"\\x1b]0;owned\\x07\" is not valid;"));
    // A newline is below 0x20 as well, so this also checks that each message stays on one line.
    for (const std::string &message : reading.messages) {
        for (const char c : message) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << message;
        }
    }
}

// The file on disk: where it is looked for, and the files that are not
// used, each with one message.
class SettingsFileOnDisk : public testing::Test {
protected:
    // The folder is named after the running test, so tests of this fixture that run at the same
    // time in separate processes do not share files. What an interrupted run left behind is
    // removed first; otherwise an old settings file could be read by a test that expects none. The
    // settings file itself is not created here.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvan-sim-settings-" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    // One test takes away all permissions of the file, so the owner's are added back before the
    // folder is deleted. Errors are ignored because the file need not exist: MissingIsSilent never
    // creates it, and the call then fails.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(File(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    // This must be the name that ReadSettingsBeside looks for. With another name, MissingIsSilent
    // would still pass, while the tests that write a file would find their settings unused.
    std::filesystem::path File() const { return folder_ / "korvan-sim.ini"; }
    // The file's name as messages show it (on Windows, each \ as \\).
    std::string FileText() const {
        // The temporary folder differs between machines, so the expected name cannot be written
        // out and is passed through the same escaping that messages show.
        return platform::EscapedForTerminal(platform::PathText(File()));
    }
    // Binary mode writes the bytes as given. In text mode Windows would turn each newline into CR
    // LF, which would change the sizes that the 64 KiB test counts. The stream is a temporary, so
    // the file is written and closed before Write returns, and a second call replaces the earlier
    // contents.
    void Write(const std::string &text) const { std::ofstream(File(), std::ios::binary) << text; }
    // The environment is empty, so a setting that is not the default can only come from the file,
    // whatever the process running the tests has set.
    SettingsReading ReadBeside() const { return ReadSettingsBeside(folder_, LookupIn({})); }

    std::filesystem::path folder_;
};

// A missing file is the normal case and gives no message, unlike a file that is there but cannot
// be used.
TEST_F(SettingsFileOnDisk, MissingIsSilent) {
    const SettingsReading reading = ReadBeside();
    EXPECT_TRUE(reading.messages.empty());
    EXPECT_EQ(reading.settings.latency, Latency::UsbHighSpeed());
}

// One valid and one invalid line show that the file is used line by line, and that the line number
// in the message counts from 1.
TEST_F(SettingsFileOnDisk, ReadAndNamedInItsMessages) {
    Write("KORVAN_SIM_LATENCY=1ms\nKORVAN_SIM_DEVICES=x\n");
    const SettingsReading reading = ReadBeside();
    EXPECT_EQ(reading.settings.latency, Latency::Fixed(milliseconds(1)));
    ASSERT_EQ(reading.messages.size(), 1U);
    EXPECT_THAT(reading.messages[0], StartsWith("korvan simulator: " + FileText() +
                                                ":2: KORVAN_SIM_DEVICES=\"x\" is not valid;"));
}

// 64 KiB is read; one byte more is too large, and none of it is used.
TEST_F(SettingsFileOnDisk, AtMost64KiB) {
    const std::string setting = "KORVAN_SIM_LATENCY=1ms\n";
    // The setting is 23 bytes long with its newline, which leaves 65536 - 23 = 65513 for the
    // filler. The first file has 23 + 65512 + 1 = 65536 bytes, exactly the limit. The filler is a
    // single line of # characters, a comment, so it adds size without adding a message.
    const std::size_t filler = korvan_sim::kMaxSettingsFileBytes - setting.size();
    Write(setting + std::string(filler - 1, '#') + "\n");
    EXPECT_EQ(ReadBeside().settings.latency, Latency::Fixed(milliseconds(1)));
    EXPECT_TRUE(ReadBeside().messages.empty());

    // One # more makes 65537 bytes. The setting stands at the very start, so a reader that merely
    // stopped at the limit would still apply it; the default latency below shows that the file is
    // dropped as a whole.
    Write(setting + std::string(filler, '#') + "\n");
    const SettingsReading reading = ReadBeside();
    EXPECT_EQ(reading.settings.latency, Latency::UsbHighSpeed());
    EXPECT_EQ(reading.messages, std::vector<std::string>{"korvan simulator: " + FileText() +
                                                         " is larger than 64 KiB; not used"});
}

TEST_F(SettingsFileOnDisk, AFolderIsNotUsed) {
    // Something with the right name exists but is not a file, so it is reported and not passed
    // over as if it were missing.
    std::filesystem::create_directory(File());
    EXPECT_EQ(ReadBeside().messages, std::vector<std::string>{"korvan simulator: " + FileText() +
                                                              " is not a regular file; not used"});
}

TEST_F(SettingsFileOnDisk, UnreadableIsOneMessage) {
#if defined(_WIN32)
    GTEST_SKIP() << "a file's permissions are not POSIX modes on Windows";
#else
    // Permission bits do not stop root from reading, so the file would be read and its 1ms
    // applied, and the test would fail for a reason that has nothing to do with the settings.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads a file without read permission";
    }
    Write("KORVAN_SIM_LATENCY=1ms\n");
    // Replaces the mode with no permissions at all. The file has to be written before this, and
    // TearDown gives the owner's permissions back.
    std::filesystem::permissions(File(), std::filesystem::perms::none);
    const SettingsReading reading = ReadBeside();
    EXPECT_EQ(reading.settings.latency, Latency::UsbHighSpeed());
    EXPECT_EQ(reading.messages,
              std::vector<std::string>{"korvan simulator: " + FileText() +
                                       " cannot be read (Permission denied); not used"});
#endif
}

// Without a folder nothing is read, not even a file in the current folder.
TEST_F(SettingsFileOnDisk, NeverTheCurrentFolder) {
    // The file is put where a careless lookup would find it: joining an empty folder with a file
    // name gives the bare name, which the system resolves against the current folder.
    Write("KORVAN_SIM_LATENCY=1ms\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    const SettingsReading reading = ReadSettingsBeside({}, LookupIn({}));
    // The current folder belongs to the whole process, so it is put back before anything is
    // checked. Later tests then do not start inside this folder, and TearDown does not have to
    // delete the folder the process is in, which Windows refuses.
    std::filesystem::current_path(before);
    EXPECT_TRUE(reading.messages.empty());
    EXPECT_EQ(reading.settings.latency, Latency::UsbHighSpeed());
}

} // namespace
