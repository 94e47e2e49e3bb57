// The run and the catalogue against a recording device library.
#include "recorder/recorder.h"

#include "device/korvan.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"
#include "speedtest/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using speedtest::TAdBufferKind;
using speedtest::TCsaMode;
using speedtest::TRunSettings;
using speedtest::TSpeedTestId;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::ThrowsMessage;
using Strings = std::vector<std::string>;

// The order of the given tests has no effect, since each one only sets its flag. The default mode,
// csaGlobal, adds a fast scan init and reset around the run, so tests that compare bare event
// sequences pass csaNone.
TRunSettings Settings(std::uint16_t loopCount, std::initializer_list<TSpeedTestId> tests,
                      TCsaMode mode = TCsaMode::csaGlobal) {
    TRunSettings settings;
    settings.LoopCount = loopCount;
    settings.CsaMode = mode;
    for (TSpeedTestId id : tests) {
        settings.Enable(id);
    }
    return settings;
}

// The sink may die with this call because its lines go into the shared recording, where tests read
// them afterwards. Nothing is reset here: a script must be set before the call, and two calls in
// one test add up.
speedtest::RunResult RunRecorded(const TRunSettings &settings,
                                 const speedtest::TEventPump &pump = recorder::Pump(),
                                 const speedtest::RunOptions &options = {}) {
    recorder::Sink sink;
    return speedtest::PerformRun(settings, sink, pump, options, recorder::Clock());
}

// Lets a test give options without spelling out the pump, which still records its calls.
speedtest::RunResult RunRecorded(const TRunSettings &settings,
                                 const speedtest::RunOptions &options) {
    return RunRecorded(settings, recorder::Pump(), options);
}

// A script with the defaults but what `change` sets.
template <typename Change> recorder::Script With(Change change) {
    // Starts from the defaults: 1000 ticks a second and one tick per reading, so two neighbouring
    // counter readings lie 1 ms apart.
    recorder::Script script;
    change(script);
    return script;
}

// The status function gets the operation's name and its call number since the last Reset, not
// since the start of a test or run.
template <typename Status> recorder::Script WithStatus(Status status) {
    recorder::Script script;
    script.status = status;
    return script;
}

// The calls that every run that finds its device starts with.
Strings DiscoveryCalls() {
    // 34 calls: 32 closes, the device search and the resolving of the index. The resolve call must
    // stay last, because the test with a chosen device replaces the last entry.
    Strings calls;
    for (int index = 0; index <= 31; ++index) {
        calls.push_back("KORVAN_CloseDevice(" + std::to_string(index) + ")");
    }
    calls.push_back("GetDevices()");
    calls.push_back("ResolveDeviceIndex(-3)");
    return calls;
}

// Events from the first one equal to `from` on.
Strings EventsFrom(const std::string &from) {
    // Copies the events, so the result stays valid when more are recorded. If `from` never
    // occurred the copy is empty, and a test that then resizes it compares empty strings and fails
    // with a readable difference.
    const Strings &events = recorder::Events();
    const auto first = std::find(events.begin(), events.end(), from);
    return Strings(first, events.end());
}

Strings CallsNamed(const std::string &operation) {
    Strings calls;
    for (const std::string &call : recorder::Calls()) {
        // The parenthesis is part of the prefix so that an operation whose name merely begins with
        // this one is not counted.
        if (call.rfind(operation + "(", 0) == 0) {
            calls.push_back(call);
        }
    }
    return calls;
}

class RunTest : public testing::Test {
protected:
    // The recording outlives a single test, so each one starts by emptying it and restoring the
    // default script. Tests that need another script call Reset again.
    void SetUp() override { recorder::Reset(); }
};

TEST_F(RunTest, OneDacDirectTestWritesEightLines) {
    recorder::Script script;
    script.frequency = 10'000'000;
    script.ticksPerReading = 1'203'000; // 0.1203 s for the whole loop
    recorder::Reset(script);

    const speedtest::RunResult result = RunRecorded(Settings(1000, {TSpeedTestId::cbDACDirect1}));

    EXPECT_THAT(recorder::Lines(),
                ElementsAre("", "********************************",
                            "Starting 1000 loop DACDirect Test",
                            "Time taken for 1000 loops of DACDirect was: 0.1203ms per "
                            "transaction (average)",
                            "errors: 0", "", "", "Testing complete"));
    // Under csaGlobal the fast scan is set up once before the first test and reset once after the
    // last, even though DACDirect does not scan.
    Strings expected = DiscoveryCalls();
    expected.push_back("ADC_CSA_InitFastScanV(0)");
    expected.insert(expected.end(), 1000, "DACDirect(0, 0, 0)");
    expected.push_back("ADC_CSA_ResetFastScanV(0)");
    EXPECT_THAT(recorder::Calls(), ElementsAreArray(expected));

    EXPECT_EQ(result.end, speedtest::RunEnd::completed);
    ASSERT_EQ(result.tests.size(), 1u);
    EXPECT_EQ(result.tests[0].id, TSpeedTestId::cbDACDirect1);
    EXPECT_EQ(result.tests[0].loopCount, 1000);
    // The readings are one and two steps, so 1,203,000 ticks have passed. At 10,000,000 a second
    // that is 120.3 ms, or 0.1203 ms for each of 1000 loops. Using the same function for the
    // expected value lets the comparison be exact.
    EXPECT_EQ(result.tests[0].averageMs,
              speedtest::AverageMs(1'203'000, 2'406'000, 10'000'000, 1000));
    EXPECT_EQ(result.tests[0].errors, 0u);
}

// Any event that slips in between the two readings would be charged to the test, so the full
// sequence is compared. One tick is 1 ms, which over two loops gives 0.5 ms. Device 5 shows that
// the calls use the resolved index rather than the one asked for.
TEST_F(RunTest, NothingButTheBodyRunsBetweenTheReadings) {
    recorder::Reset(With([](recorder::Script &s) { s.resolvedDevice = 5; }));
    RunRecorded(Settings(2, {TSpeedTestId::cbDACDirect2}, TCsaMode::csaNone));
    EXPECT_THAT(EventsFrom("line: Starting 2 loop DACDirect Test"),
                ElementsAre("line: Starting 2 loop DACDirect Test", "reading 1",
                            "DACDirect(5, 0, 0)", "DACDirect(5, 0, 0)", "reading 2",
                            "line: Time taken for 2 loops of DACDirect was: 0.5ms per "
                            "transaction (average)",
                            "line: errors: 0", "line: ", "line: ", "line: Testing complete"));
}

// The run returns normally here: the message line is the last one, "Testing complete" is not
// written, and no fast scan call or enabled test follows the discovery.
TEST_F(RunTest, NoSingleDeviceEndsTheRunAfterTheMessage) {
    recorder::Reset(With([](recorder::Script &s) { s.resolvedDevice = NO_DEVICE; }));
    const speedtest::RunResult result =
        RunRecorded(Settings(10, {TSpeedTestId::cbDACDirect1, TSpeedTestId::cbC3Scan}));
    EXPECT_THAT(recorder::Lines(), ElementsAre("", "********************************",
                                               "no hardware found, or more than one device found"));
    EXPECT_THAT(recorder::Calls(), ElementsAreArray(DiscoveryCalls()));
    EXPECT_EQ(result.end, speedtest::RunEnd::noSingleDevice);
    EXPECT_THAT(result.tests, testing::IsEmpty());
}

// The mode and the fast scan calls it should add after the discovery when no test is enabled.
struct NoTestCase {
    TCsaMode mode;
    Strings fastScanCalls;
};

class RunWithNoTest : public RunTest, public testing::WithParamInterface<NoTestCase> {};

// The global init and reset belong to the run and not to a test, so they are made even with
// nothing enabled. In per-test mode there is no test to attach them to, so none appear.
TEST_P(RunWithNoTest, MakesOnlyTheGlobalFastScanCalls) {
    RunRecorded(Settings(1000, {}, GetParam().mode));
    EXPECT_THAT(recorder::Lines(),
                ElementsAre("", "********************************", "", "Testing complete"));
    Strings expected = DiscoveryCalls();
    expected.insert(expected.end(), GetParam().fastScanCalls.begin(),
                    GetParam().fastScanCalls.end());
    EXPECT_THAT(recorder::Calls(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunWithNoTest,
    testing::Values(NoTestCase{TCsaMode::csaGlobal,
                               {"ADC_CSA_InitFastScanV(0)", "ADC_CSA_ResetFastScanV(0)"}},
                    NoTestCase{TCsaMode::csaPerTest, {}}, NoTestCase{TCsaMode::csaNone, {}}));

// The elapsed ticks decide the error: with 0 loops, a nonzero time over 0 is a division by zero,
// while 0 over 0 is an invalid operation.
struct ZeroLoopCase {
    std::int64_t ticksPerReading;
    std::string message;
};

class RunWithZeroLoops : public RunTest, public testing::WithParamInterface<ZeroLoopCase> {};

// The loop count is the divisor of the average, so 0 loops fail only after both readings are
// taken. The lines written up to then survive the throw because they are already in the recording.
// Two tests are enabled to show that the second one never starts.
TEST_P(RunWithZeroLoops, EndsInTheDivisionErrorAndKeepsTheLines) {
    const std::int64_t ticks = GetParam().ticksPerReading;
    recorder::Reset(With([ticks](recorder::Script &s) { s.ticksPerReading = ticks; }));
    EXPECT_THAT(
        [] {
            RunRecorded(Settings(0, {TSpeedTestId::cbDACDirect1, TSpeedTestId::cbDACDirect2}));
        },
        ThrowsMessage<std::runtime_error>(GetParam().message));
    EXPECT_THAT(recorder::Lines(), ElementsAre("", "********************************",
                                               "Starting 0 loop DACDirect Test"));
    // No body, and nothing after the error: no further test, no global reset.
    EXPECT_THAT(recorder::Calls().back(), "ADC_CSA_InitFastScanV(0)");
}

// A step of 1 leaves one tick between the start and stop readings; a step of 0 leaves none.
INSTANTIATE_TEST_SUITE_P(Errors, RunWithZeroLoops,
                         testing::Values(ZeroLoopCase{1, "Floating point division by zero"},
                                         ZeroLoopCase{0, "Invalid floating point operation"}));

// The counter runs on from the first run to the second, but each test still spans exactly one
// tick, so both runs write the same text. The check on "clear" shows that a run leaves the earlier
// lines alone.
TEST_F(RunTest, ASecondRunAppendsBelowTheFirst) {
    recorder::Sink sink;
    const TRunSettings settings = Settings(1, {TSpeedTestId::cbDACDirect3});
    speedtest::PerformRun(settings, sink, recorder::Pump(), {}, recorder::Clock());
    const Strings firstRun = recorder::Lines();
    speedtest::PerformRun(settings, sink, recorder::Pump(), {}, recorder::Clock());

    Strings bothRuns = firstRun;
    bothRuns.insert(bothRuns.end(), firstRun.begin(), firstRun.end());
    EXPECT_EQ(firstRun.size(), 8u);
    EXPECT_THAT(recorder::Lines(), ElementsAreArray(bothRuns));
    EXPECT_THAT(recorder::Events(), testing::Not(testing::Contains("clear")));
}

// DACDirect call numbers run on across tests: calls 1 to 3 belong to cbDACDirect1 and give 0x1 |
// 0x4 = 5, while calls 4 to 6 belong to cbDACDirect3 and give 0x80000000. That top bit must print
// as 2147483648, so the status has to stay unsigned all the way to the text.
TEST_F(RunTest, ErrorsAreTheOrOfTheBodyStatusesOfOneTest) {
    recorder::Reset(WithStatus([](std::string_view operation, int call) -> std::uint32_t {
        if (operation == "DACDirect") {
            return call == 1 ? 0x1u : call == 2 ? 0x4u : call == 4 ? 0x80000000u : 0u;
        }
        return operation == "CTR_StartOutputFreq" || operation == "ADC_CSA_InitFastScanV" ? 8 : 0;
    }));
    const speedtest::RunResult result = RunRecorded(Settings(
        3, {TSpeedTestId::cbDACDirect1, TSpeedTestId::cbGetFastScan, TSpeedTestId::cbDACDirect3}));
    const Strings lines = recorder::Lines();
    Strings errorLines;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(errorLines),
                 [](const std::string &line) { return line.rfind("errors: ", 0) == 0; });
    // Hook statuses are ignored; each test starts again from 0.
    EXPECT_THAT(errorLines, ElementsAre("errors: 5", "errors: 0", "errors: 2147483648"));
    // The result structure must carry the same values as the text, so both are brought into the
    // same form and compared.
    Strings resultErrors;
    for (const speedtest::TestResult &test : result.tests) {
        resultErrors.push_back("errors: " + std::to_string(test.errors));
    }
    EXPECT_EQ(resultErrors, errorLines);
}

// The scans get the fixed array in the run's own frame, or the heap array,
// as the settings say. The run's frame lies just below the test's on this
// thread's stack (stacks grow down on every target); the heap lies
// elsewhere.
class AnalogScanArea : public RunTest, public testing::WithParamInterface<TAdBufferKind> {};

// One unsigned comparison checks both bounds. An area 4096 bytes below the frame gives 4096, which
// is under 65536; an area above the frame wraps round to a huge number and fails. The addresses
// are compared as integers because ordering pointers to unrelated objects has no defined result.
bool LiesJustBelow(const void *area, const void *frame) {
    constexpr std::uintptr_t kRunFrameReach = std::uintptr_t{64} * 1024;
    return reinterpret_cast<std::uintptr_t>(frame) - reinterpret_cast<std::uintptr_t>(area) <
           kRunFrameReach;
}

// Three scanning tests of two loops each make 3 * 2 = 6 scans. All must get the same pointer, so
// the area is chosen once for the run and not per test or per pass.
TEST_P(AnalogScanArea, IsTheOneTheSettingsChoose) {
    TRunSettings settings = Settings(
        2, {TSpeedTestId::cbGetScanV, TSpeedTestId::cbGetFastScan, TSpeedTestId::cbCustomerTest});
    settings.AdBufferKind = GetParam();
    // Only its address is used, as a mark for where this test's frame lies on the stack.
    const char testFrame = 0;
    RunRecorded(settings);
    const std::vector<const double *> areas = recorder::ScanAreas();
    ASSERT_EQ(areas.size(), 6u);
    EXPECT_THAT(areas, testing::Each(areas.front())) << "one area for the whole run";
    EXPECT_EQ(LiesJustBelow(areas.front(), &testFrame), GetParam() == TAdBufferKind::abStatic);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnalogScanArea,
                         testing::Values(TAdBufferKind::abStatic, TAdBufferKind::abDynamic),
                         [](const testing::TestParamInfo<TAdBufferKind> &kind) {
                             // The test framework accepts only letters, digits and underscores in
                             // these names, and they must be unique within the suite.
                             return kind.param == TAdBufferKind::abStatic ? "abStatic"
                                                                          : "abDynamic";
                         });

// Catalogue entries.

struct LinesCase {
    // The two texts belong to one loop: starting is the whole line, while result stops just before
    // the figure, which the test appends.
    TSpeedTestId id;
    std::string starting;
    std::string result;
};

class EachCatalogueEntry : public RunTest, public testing::WithParamInterface<LinesCase> {};

// One loop between two neighbouring readings is one tick, so the figure is 1ms for each entry.
// That holds for the test with pauses too, since a recorded pause does not move the counter.
TEST_P(EachCatalogueEntry, WritesItsLinesForOneLoop) {
    RunRecorded(Settings(1, {GetParam().id}));
    EXPECT_THAT(recorder::Lines(),
                ElementsAre("", "********************************", GetParam().starting,
                            GetParam().result + "1ms per transaction (average)", "errors: 0", "",
                            "", "Testing complete"));
}

// The texts are compared exactly, including the two spaces before "Test" in the starting line of
// cbGetFastScan. cbFWCustomer and cbFWPCustomer share their result text and differ only in the
// starting line, and the three DACDirect entries share both.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, EachCatalogueEntry,
    testing::Values(
        LinesCase{TSpeedTestId::cbDACDirect1, "Starting 1 loop DACDirect Test",
                  "Time taken for 1 loops of DACDirect was: "},
        LinesCase{TSpeedTestId::cbDIO_ReadAll1, "Starting 1 loop DIO_ReadAll Test",
                  "Time taken for 1 loops of DIO_ReadAll was: "},
        LinesCase{TSpeedTestId::cbDIO_WriteAll1, "Starting 1 loop DIO_WriteAll Test",
                  "Time taken for 1 loops of DIO_WriteAll was: "},
        LinesCase{TSpeedTestId::cbDACDirect2, "Starting 1 loop DACDirect Test",
                  "Time taken for 1 loops of DACDirect was: "},
        LinesCase{TSpeedTestId::cbGetScanV, "Starting 1 loop ADC_GetScanV Test",
                  "Time taken for 1 loops of ADC_GetScanV was: "},
        LinesCase{TSpeedTestId::cbGetFastScan, "Starting 1 loop ADC_CSA_GetFastScanV  Test",
                  "Time taken for 1 loops of ADC_CSA_GetFastScanV was: "},
        LinesCase{TSpeedTestId::cbDACDirect3, "Starting 1 loop DACDirect Test",
                  "Time taken for 1 loops of DACDirect was: "},
        LinesCase{TSpeedTestId::cbGenericWrite1, "Starting 1 loop GenericVendorWrite 1 bytes Test",
                  "Time taken for 1 loops of GenericVendorWrite 1 bytes was: "},
        LinesCase{TSpeedTestId::cbCustomerTest, "Starting 1 loop customer Test",
                  "Time taken for 1 loops of ADC_CSA_GetFastScanV + DACDirect was: "},
        LinesCase{TSpeedTestId::cbFWScan, "Starting 1 loop firmware get-scan Test",
                  "Time taken for 1 loops of FW get-scan was: "},
        LinesCase{TSpeedTestId::cbFWCustomer, "Starting 1 loop firmware customer Test",
                  "Time taken for 1 loops of FW get-scan + DACDirect was: "},
        LinesCase{TSpeedTestId::cbFWPCustomer, "Starting 1 loop firmware customer Test (w/ pause)",
                  "Time taken for 1 loops of FW get-scan + DACDirect was: "},
        LinesCase{TSpeedTestId::cbC3Scan, "Starting 1 loop C3 get-scan Test",
                  "Time taken for 1 loops of C3 get-scan was: "}),
    [](const testing::TestParamInfo<LinesCase> &entry) {
        return std::string(speedtest::SpeedTestName(entry.param.id));
    });

// The entries' Starting lines, after "Starting 1 loop ".
Strings StartedTests() {
    // Looks for a loop count of 1 in the text, so it finds nothing after a run with another count.
    // 16 is the length of the prefix that is cut off.
    Strings starting;
    for (const std::string &line : recorder::Lines()) {
        if (line.rfind("Starting 1 loop ", 0) == 0) {
            starting.push_back(line.substr(16));
        }
    }
    return starting;
}

// Enables the whole array instead of naming tests, so an entry added to the catalogue or moved
// within it changes this list as well. The order matters because the three DACDirect entries can
// only be told apart here by their place.
TEST_F(RunTest, AllEntriesRunInCatalogueOrder) {
    TRunSettings settings = Settings(1, {});
    settings.Enabled.fill(true);
    RunRecorded(settings);
    EXPECT_THAT(StartedTests(),
                ElementsAre("DACDirect Test", "DIO_ReadAll Test", "DIO_WriteAll Test",
                            "DACDirect Test", "ADC_GetScanV Test", "ADC_CSA_GetFastScanV  Test",
                            "DACDirect Test", "GenericVendorWrite 1 bytes Test", "customer Test",
                            "firmware get-scan Test", "firmware customer Test",
                            "firmware customer Test (w/ pause)", "C3 get-scan Test"));
    EXPECT_EQ(recorder::Lines().back(), "Testing complete");
}

// The events expected right after the starting line, down to the end of the run, for one fast scan
// mode.
struct FastScanCase {
    TCsaMode mode;
    Strings events;
};

class FastScanHooks : public RunTest, public testing::WithParamInterface<FastScanCase> {};

// Global mode makes its init call before the starting line, so that call falls outside the
// compared part. The list is cut to the expected length but never lengthened, so a run that stops
// early shows up as missing events and not as empty strings.
TEST_P(FastScanHooks, SurroundTheTimedLoop) {
    RunRecorded(Settings(2, {TSpeedTestId::cbGetFastScan}, GetParam().mode));
    const std::string starting = "line: Starting 2 loop ADC_CSA_GetFastScanV  Test";
    Strings expected{starting};
    expected.insert(expected.end(), GetParam().events.begin(), GetParam().events.end());
    Strings events = EventsFrom(starting);
    events.resize(std::min(events.size(), expected.size()));
    EXPECT_THAT(events, ElementsAreArray(expected));
}

const std::string kFastResult = "line: Time taken for 2 loops of ADC_CSA_GetFastScanV was: 0.5ms "
                                "per transaction (average)";

// The output frequency is started with 1000 and stopped with 0 in all three modes. Per-test mode
// puts the init just ahead of the start reading and the reset right behind the stop reading, so
// neither is timed. Global mode resets after the last test, between the two closing empty lines,
// and csaNone makes neither call.
INSTANTIATE_TEST_SUITE_P(
    Modes, FastScanHooks,
    testing::Values(FastScanCase{TCsaMode::csaPerTest,
                                 {"CTR_StartOutputFreq(0, 0, 1000)", "ADC_CSA_InitFastScanV(0)",
                                  "reading 1", "ADC_CSA_GetFastScanV(0)", "ADC_CSA_GetFastScanV(0)",
                                  "reading 2", "ADC_CSA_ResetFastScanV(0)", kFastResult,
                                  "line: errors: 0", "CTR_StartOutputFreq(0, 0, 0)",
                                  "line: ", "line: ", "line: Testing complete"}},
                    FastScanCase{TCsaMode::csaGlobal,
                                 {"CTR_StartOutputFreq(0, 0, 1000)", "reading 1",
                                  "ADC_CSA_GetFastScanV(0)", "ADC_CSA_GetFastScanV(0)", "reading 2",
                                  kFastResult, "line: errors: 0", "CTR_StartOutputFreq(0, 0, 0)",
                                  "line: ", "ADC_CSA_ResetFastScanV(0)",
                                  "line: ", "line: Testing complete"}},
                    FastScanCase{TCsaMode::csaNone,
                                 {"CTR_StartOutputFreq(0, 0, 1000)", "reading 1",
                                  "ADC_CSA_GetFastScanV(0)", "ADC_CSA_GetFastScanV(0)", "reading 2",
                                  kFastResult, "line: errors: 0", "CTR_StartOutputFreq(0, 0, 0)",
                                  "line: ", "line: ", "line: Testing complete"}}));

TEST_F(RunTest, CustomerTestScansThenSetsTheOutput) {
    RunRecorded(Settings(1, {TSpeedTestId::cbCustomerTest}, TCsaMode::csaPerTest));
    EXPECT_THAT(EventsFrom("reading 1"),
                testing::IsSupersetOf({"ADC_CSA_GetFastScanV(0)", "DACDirect(0, 0, 0)"}));
    const Strings events = EventsFrom("reading 1");
    // The check above accepts any order; this one fixes it: the scan comes first, then the output,
    // both between the two readings.
    EXPECT_THAT(
        Strings(events.begin(), events.begin() + 4),
        ElementsAre("reading 1", "ADC_CSA_GetFastScanV(0)", "DACDirect(0, 0, 0)", "reading 2"));
}

// Two tests in two runs, three loops each, make 12 calls in four groups of 1, 2, 3. The recording
// is not reset between the runs, so a step value carried over from one test to the next, or from
// the first run to the second, would show as a 4.
TEST_F(RunTest, SteppingTestsCountFromOneEachTimeTheyRun) {
    const TRunSettings settings =
        Settings(3, {TSpeedTestId::cbFWCustomer, TSpeedTestId::cbFWPCustomer});
    RunRecorded(settings);
    RunRecorded(settings);
    const std::string one = "DACDirect(0, 0, 1)", two = "DACDirect(0, 0, 2)",
                      three = "DACDirect(0, 0, 3)";
    EXPECT_THAT(CallsNamed("DACDirect"),
                ElementsAre(one, two, three, one, two, three, one, two, three, one, two, three));
}

// The pauses are part of what this test measures, so they must lie between the readings. Each pass
// is read, pause, output, pause: two passes of four events plus the two readings make the 10
// events kept here.
TEST_F(RunTest, PausedTestPausesInsideTheTimedInterval) {
    RunRecorded(Settings(2, {TSpeedTestId::cbFWPCustomer}));
    const std::string read = "GenericVendorRead(0, 0xB6, 0, 0, 32)";
    Strings timed = EventsFrom("reading 1");
    timed.resize(10);
    EXPECT_THAT(timed, ElementsAre("reading 1", read, "pause", "DACDirect(0, 0, 1)", "pause", read,
                                   "pause", "DACDirect(0, 0, 2)", "pause", "reading 2"));
}

// The size argument is both input and output. After the first read it holds 3, so a pass that
// reused the variable without setting it again would hand in 3 instead of 32 on the second read.
TEST_F(RunTest, FirmwareReadsHandTheFullSizeEveryTime) {
    recorder::Reset(With([](recorder::Script &s) {
        s.vendorReadSize = 3;
    })); // the library shrinks the size it is handed
    RunRecorded(Settings(2, {TSpeedTestId::cbFWScan, TSpeedTestId::cbC3Scan}));
    EXPECT_THAT(CallsNamed("GenericVendorRead"),
                ElementsAre("GenericVendorRead(0, 0xB6, 0, 0, 32)",
                            "GenericVendorRead(0, 0xB6, 0, 0, 32)",
                            "GenericVendorRead(0, 0xC3, 0, 0, 32)",
                            "GenericVendorRead(0, 0xC3, 0, 0, 32)"));
}

// The step has eight different bytes so that their order can be seen. The write test sends the
// whole first reading, lowest byte first. The vendor write sends one byte of the third reading: 3
// * 0x08 = 24 = 0x18. Both expectations hold for a little-endian machine.
TEST_F(RunTest, DataAreasAreTheCounterReadingsBytes) {
    recorder::Reset(With([](recorder::Script &s) { s.ticksPerReading = 0x0102030405060708; }));
    RunRecorded(Settings(1, {TSpeedTestId::cbDIO_WriteAll1, TSpeedTestId::cbGenericWrite1}));
    // Least significant byte first; the second test's start reading is the third reading.
    EXPECT_THAT(CallsNamed("DIO_WriteAll"),
                ElementsAre("DIO_WriteAll(0, [08 07 06 05 04 03 02 01])"));
    EXPECT_THAT(CallsNamed("GenericVendorWrite"),
                ElementsAre("GenericVendorWrite(0, 0x21, 0, 0, 1, [18])"));
}

// The device fills the area with bytes 1 to 8, which taken as a counter value would give a huge
// time. The expected 2ms is the plain step between the two readings, so the stop reading must be
// stored after the last read.
TEST_F(RunTest, DigitalReadLandsInTheStopReadingAndIsOverwritten) {
    recorder::Reset(With([](recorder::Script &s) { s.ticksPerReading = 2; }));
    RunRecorded(Settings(1, {TSpeedTestId::cbDIO_ReadAll1}));
    // The bytes read never reach the figure: elapsed is the two readings' difference.
    EXPECT_THAT(recorder::Lines(),
                testing::Contains("Time taken for 1 loops of DIO_ReadAll was: 2ms per "
                                  "transaction (average)"));
}

class C3Stop : public RunTest {};

// A failed read ends the run at once. There is no pump, stop reading or result line, and not even
// the global fast scan reset, which would otherwise be the last library call.
TEST_F(C3Stop, FailedFirstReadEndsTheRunAtTheStartingLine) {
    recorder::Reset(WithStatus([](std::string_view operation, int) -> std::uint32_t {
        return operation == "GenericVendorRead" ? 2 : 0;
    }));
    RunRecorded(Settings(5, {TSpeedTestId::cbC3Scan}));
    EXPECT_EQ(recorder::Lines().back(), "Starting 5 loop C3 get-scan Test");
    EXPECT_EQ(recorder::Events().back(), "GenericVendorRead(0, 0xC3, 0, 0, 32)");
}

// The pump follows a read that succeeded. The third read fails, so it is the last event, and the
// two passes before it leave no result line.
TEST_F(C3Stop, FailedLaterReadEndsTheRunAfterPumpingTheEarlierOnes) {
    recorder::Reset(WithStatus([](std::string_view operation, int call) -> std::uint32_t {
        return operation == "GenericVendorRead" && call == 3 ? 2 : 0;
    }));
    RunRecorded(Settings(5, {TSpeedTestId::cbC3Scan}));
    const std::string read = "GenericVendorRead(0, 0xC3, 0, 0, 32)";
    EXPECT_THAT(EventsFrom("reading 1"),
                ElementsAre("reading 1", read, "pump", read, "pump", read));
}

TEST_F(C3Stop, RunTellsItStoppedAndKeepsTheEarlierTestsResults) {
    recorder::Reset(WithStatus([](std::string_view operation, int) -> std::uint32_t {
        return operation == "GenericVendorRead" ? 2 : 0;
    }));
    const speedtest::RunResult result =
        RunRecorded(Settings(5, {TSpeedTestId::cbDACDirect1, TSpeedTestId::cbC3Scan}));
    EXPECT_EQ(result.end, speedtest::RunEnd::stoppedByFailedRead);
    ASSERT_EQ(result.tests.size(), 1u);
    EXPECT_EQ(result.tests[0].id, TSpeedTestId::cbDACDirect1);
    ASSERT_TRUE(result.stop.has_value());
    EXPECT_EQ(result.stop->test, TSpeedTestId::cbC3Scan);
    EXPECT_EQ(result.stop->status, 2u);
    EXPECT_FALSE(result.stop->inWarmUp);
}

// With no pass made, no read can fail, so the run does not count as stopped but goes on to the
// average. One tick over 0 loops makes that EZeroDivide.
TEST_F(C3Stop, ZeroLoopsMakeNoReadAndNoPump) {
    EXPECT_THROW(RunRecorded(Settings(0, {TSpeedTestId::cbC3Scan})), speedtest::EZeroDivide);
    EXPECT_THAT(CallsNamed("GenericVendorRead"), testing::IsEmpty());
    EXPECT_THAT(recorder::Events(), testing::Not(testing::Contains("pump")));
}

// The thrown type is local and has no base class, so it reaches the test only if the run lets
// exceptions it does not know pass through. The second pump follows the second read, hence two
// reads and no result line.
TEST_F(C3Stop, WhatThePumpThrowsEndsTheRun) {
    struct WindowClosing {};
    int pumps = 0;
    const auto closeOnSecondPump = [&pumps] {
        if (++pumps == 2) {
            throw WindowClosing{};
        }
    };
    EXPECT_THROW(
        RunRecorded(Settings(5, {TSpeedTestId::cbC3Scan}), recorder::Pump(closeOnSecondPump)),
        WindowClosing);
    EXPECT_EQ(CallsNamed("GenericVendorRead").size(), 2u);
    EXPECT_EQ(recorder::Lines().back(), "Starting 5 loop C3 get-scan Test");
}

// What the run's options add: per-call timing, warm-up passes, the device
// index, the processor time. At 1000 ticks a second a tick is 1 ms.

speedtest::RunOptions PerCall() {
    // Other options keep their defaults, so a difference from a plain run comes from the per-call
    // timing alone.
    speedtest::RunOptions options;
    options.perCall = true;
    return options;
}

// The start reading is 10, the passes end at 11, 13, 16 and 20, and a separate stop reading gives
// 120. The passes take 1, 2, 3 and 4 ms, with the median (2 + 3) / 2 = 2.5 and p99 at rank
// ceil(0.99 * 4) = 4. The average still spans start to stop: (120 - 10) / 4 = 27.5. The large last
// step makes a mix-up of the two visible.
TEST_F(RunTest, PerCallReadsTheCounterAfterEachPassAndAddsOneLine) {
    recorder::Reset(With([](recorder::Script &s) { s.readingSteps = {10, 1, 2, 3, 4, 100}; }));
    const speedtest::RunResult result =
        RunRecorded(Settings(4, {TSpeedTestId::cbDACDirect1}, TCsaMode::csaNone), PerCall());
    const std::string dac = "DACDirect(0, 0, 0)";
    EXPECT_THAT(EventsFrom("line: Starting 4 loop DACDirect Test"),
                ElementsAre("line: Starting 4 loop DACDirect Test", "reading 10", dac, "reading 11",
                            dac, "reading 13", dac, "reading 16", dac, "reading 20", "reading 120",
                            "line: Time taken for 4 loops of DACDirect was: 27.5ms per "
                            "transaction (average)",
                            "line: errors: 0",
                            "line: per call: min 1 ms, median 2.5 ms, p99 4 ms, max 4 ms",
                            "line: ", "line: ", "line: Testing complete"));
    ASSERT_EQ(result.tests.size(), 1u);
    EXPECT_THAT(result.tests[0].passMs, ElementsAre(1.0, 2.0, 3.0, 4.0));
    ASSERT_TRUE(result.tests[0].perCall.has_value());
    EXPECT_EQ(result.tests[0].perCall->medianMs, 2.5);
    EXPECT_EQ(result.tests[0].averageMs, 27.5L) << "the average stays the whole interval's";
}

// The order list only picks and sorts among the enabled tests; it cannot enable one. The results
// follow the order in which the tests ran, not the catalogue.
TEST_F(RunTest, GivenOrderRunsTheEnabledTestsInItAndOnlyThose) {
    speedtest::RunOptions options;
    // cbGetScanV is listed but not enabled; cbDIO_ReadAll1 is enabled but not listed;
    // cbC3Scan is listed twice and runs once.
    options.order = {TSpeedTestId::cbC3Scan, TSpeedTestId::cbGetScanV, TSpeedTestId::cbDACDirect1,
                     TSpeedTestId::cbC3Scan};
    const speedtest::RunResult result =
        RunRecorded(Settings(1, {TSpeedTestId::cbDACDirect1, TSpeedTestId::cbDIO_ReadAll1,
                                 TSpeedTestId::cbC3Scan}),
                    options);
    EXPECT_THAT(StartedTests(), ElementsAre("C3 get-scan Test", "DACDirect Test"));
    ASSERT_EQ(result.tests.size(), 2u);
    EXPECT_EQ(result.tests[0].id, TSpeedTestId::cbC3Scan);
    EXPECT_EQ(result.tests[1].id, TSpeedTestId::cbDACDirect1);
    EXPECT_EQ(recorder::Lines().back(), "Testing complete");
}

// The callback stores a copy of the result with the number of lines written so far. That number is
// also the index of the next line, so the entry before it is the last line of the finished test
// and the entry at it is the first line of the next one.
TEST_F(RunTest, AfterEachTestItsResultIsHandedOnBeforeTheNextStarts) {
    recorder::Reset(With([](recorder::Script &s) {
        s.frequency = 1000;
        s.ticksPerReading = 4;
    }));
    std::vector<std::pair<speedtest::TestResult, std::size_t>> handed; // with the lines then
    speedtest::RunOptions options = PerCall();
    options.afterTest = [&](const speedtest::TestResult &test) {
        handed.emplace_back(test, recorder::Lines().size());
    };
    RunRecorded(
        Settings(2, {TSpeedTestId::cbDACDirect1, TSpeedTestId::cbDACDirect2}, TCsaMode::csaNone),
        options);
    ASSERT_EQ(handed.size(), 2u);
    // Each after its closing empty line, before the next Starting line.
    EXPECT_EQ(recorder::Lines()[handed[0].second - 1], "");
    EXPECT_EQ(recorder::Lines()[handed[0].second], "Starting 2 loop DACDirect Test");
    // Start, two passes, stop: 4, 8, 12, 16 | 20, 24, 28, 32.
    EXPECT_EQ(handed[0].first.startReading, 4);
    // With two timed passes each test takes four readings, so the second test starts at the fifth:
    // 5 * 4 = 20.
    EXPECT_EQ(handed[1].first.startReading, 20);
    EXPECT_EQ(handed[1].first.frequency, 1000);
    EXPECT_THAT(handed[1].first.passMs, ElementsAre(4.0, 4.0));
}

// The per-call line belongs to the result lines and so comes right after the errors, ahead of the
// test's own clean-up call. Each pass spans one tick, so all four figures are 1 ms.
TEST_F(RunTest, PerCallLineComesBeforeTheFastScanCounterStops) {
    RunRecorded(Settings(2, {TSpeedTestId::cbGetFastScan}, TCsaMode::csaNone), PerCall());
    EXPECT_THAT(
        EventsFrom("line: errors: 0"),
        ElementsAre("line: errors: 0", "line: per call: min 1 ms, median 1 ms, p99 1 ms, max 1 ms",
                    "CTR_StartOutputFreq(0, 0, 0)", "line: ", "line: ", "line: Testing complete"));
}

// The reading that ends a pass is taken after the pump, so the time the pump takes counts towards
// that pass. Two passes of three events, the start and the stop make the 8 events kept.
TEST_F(RunTest, PerCallPassOfTheC3TestHoldsItsPump) {
    RunRecorded(Settings(2, {TSpeedTestId::cbC3Scan}), PerCall());
    const std::string read = "GenericVendorRead(0, 0xC3, 0, 0, 32)";
    Strings timed = EventsFrom("reading 1");
    timed.resize(8);
    EXPECT_THAT(timed, ElementsAre("reading 1", read, "pump", "reading 2", read, "pump",
                                   "reading 3", "reading 4"));
}

// Without passes there are no times to take a median or a rank from, so the division error must
// come before the per-call line is worked out.
TEST_F(RunTest, PerCallWithZeroLoopsEndsInTheDivisionErrorBeforeItsLine) {
    EXPECT_THROW(RunRecorded(Settings(0, {TSpeedTestId::cbDACDirect1}), PerCall()),
                 speedtest::EZeroDivide);
    EXPECT_EQ(recorder::Lines().back(), "Starting 0 loop DACDirect Test");
}

speedtest::RunOptions WarmUp(std::uint16_t passes) {
    // Only the number of warm-up passes is set; per-call timing and processor time stay off.
    speedtest::RunOptions options;
    options.warmupPasses = passes;
    return options;
}

// Only the first scan fails, and that is a warm-up pass. Its status 4 must still reach the test's
// errors although the pass is not timed. The set-up calls come before the warm-up, so the warm-up
// scans run with the fast scan already started.
TEST_F(RunTest, WarmUpPassesComeAfterTheSetUpAndCountInTheErrors) {
    recorder::Reset(WithStatus([](std::string_view operation, int call) -> std::uint32_t {
        return operation == "ADC_CSA_GetFastScanV" && call == 1 ? 4 : 0;
    }));
    const speedtest::RunResult result =
        RunRecorded(Settings(1, {TSpeedTestId::cbGetFastScan}, TCsaMode::csaPerTest), WarmUp(2));
    const std::string scan = "ADC_CSA_GetFastScanV(0)";
    Strings events = EventsFrom("CTR_StartOutputFreq(0, 0, 1000)");
    events.resize(7);
    EXPECT_THAT(events, ElementsAre("CTR_StartOutputFreq(0, 0, 1000)", "ADC_CSA_InitFastScanV(0)",
                                    scan, scan, "reading 1", scan, "reading 2"));
    ASSERT_EQ(result.tests.size(), 1u);
    EXPECT_EQ(result.tests[0].errors, 4u);
    EXPECT_THAT(recorder::Lines(), testing::Contains("errors: 4"));
}

// Two warm-up passes step to 1 and 2. The step then goes back, so the timed passes send 1, 2, 3
// just as they would without a warm-up.
TEST_F(RunTest, SteppingTestsTimedPassesStepFromOneAfterTheWarmUp) {
    RunRecorded(Settings(3, {TSpeedTestId::cbFWCustomer}), WarmUp(2));
    EXPECT_THAT(CallsNamed("DACDirect"),
                ElementsAre("DACDirect(0, 0, 1)", "DACDirect(0, 0, 2)", "DACDirect(0, 0, 1)",
                            "DACDirect(0, 0, 2)", "DACDirect(0, 0, 3)"));
}

// The second of three warm-up passes fails, so the third is not made and the counter is never
// read. inWarmUp is what tells this stop apart from one in the timed loop.
TEST_F(C3Stop, FailedReadInTheWarmUpEndsTheRunBeforeTheStartReading) {
    recorder::Reset(WithStatus([](std::string_view operation, int call) -> std::uint32_t {
        return operation == "GenericVendorRead" && call == 2 ? 2 : 0;
    }));
    const speedtest::RunResult result =
        RunRecorded(Settings(5, {TSpeedTestId::cbC3Scan}), WarmUp(3));
    EXPECT_EQ(result.end, speedtest::RunEnd::stoppedByFailedRead);
    ASSERT_TRUE(result.stop.has_value());
    EXPECT_TRUE(result.stop->inWarmUp);
    EXPECT_EQ(recorder::Lines().back(), "Starting 5 loop C3 get-scan Test");
    EXPECT_THAT(recorder::Events(),
                testing::Not(testing::Contains(testing::StartsWith("reading"))));
    EXPECT_EQ(CallsNamed("GenericVendorRead").size(), 2u);
}

// The index asked for appears in the resolve call alone. The script resolves it to 0, and the fast
// scan calls after it use that 0, not 7.
TEST_F(RunTest, ChosenDeviceIndexIsResolvedInsteadOfTheOnlyDevice) {
    speedtest::RunOptions options;
    options.device = 7;
    RunRecorded(Settings(1, {}), options);
    Strings expected = DiscoveryCalls();
    expected.back() = "ResolveDeviceIndex(7)";
    expected.push_back("ADC_CSA_InitFastScanV(0)");
    expected.push_back("ADC_CSA_ResetFastScanV(0)");
    EXPECT_THAT(recorder::Calls(), ElementsAreArray(expected));
}

// The processor time is read right outside the counter readings, nothing
// between; what its two readings add by themselves is measured before the
// first test (the least excess of processor over wall time of an empty
// interval bracketed the same way) and taken off. The recording clock
// moves on 1 ms per counter reading and by the script's step per reading
// of processor time.
TEST_F(RunTest, ProcessorTimeIsReadNextToTheCounterReadingsLessWhatItsReadingsAdd) {
    // step is how far the processor clock moves at each reading; cpuMsPerPass is the figure
    // expected for a test of four passes.
    struct CpuCase {
        const char *name;
        std::chrono::nanoseconds step;
        double cpuMsPerPass;
    };
    // Two counter readings are always 1 ms apart here. A step of 1 ms has no excess: 1 / 4 = 0.25.
    // A step of 1.5 ms has 0.5 ms excess: (1.5 - 0.5) / 4 = 0.25. A step of 0.5 ms would have an
    // excess of -0.5, which is held at 0: 0.5 / 4 = 0.125.
    const CpuCase cases[] = {
        {"readings that add nothing", std::chrono::microseconds(1000), 0.25},
        {"readings that add 0.5 ms", std::chrono::microseconds(1500), 0.25},
        {"a clock slower than the counter: nothing taken off", std::chrono::microseconds(500),
         0.125},
    };
    for (const CpuCase &c : cases) {
        SCOPED_TRACE(c.name);
        recorder::Reset(With([&](recorder::Script &script) { script.cpuTimePerReading = c.step; }));
        speedtest::RunOptions options;
        options.cpuTime = true;
        const speedtest::RunResult result =
            RunRecorded(Settings(4, {TSpeedTestId::cbDACDirect1}, TCsaMode::csaNone), options);

        const Strings &events = recorder::Events();
        // This iterator points into the live recording, so nothing may be recorded or reset while
        // it is in use.
        const auto starting =
            std::find(events.begin(), events.end(), "line: Starting 4 loop DACDirect Test");
        const auto cpuReadings = [](auto from, auto to) {
            return std::count_if(
                from, to, [](const std::string &event) { return event.starts_with("cpu time"); });
        };
        EXPECT_EQ(cpuReadings(events.begin(), starting), 32); // 16 empty intervals
        Strings timed(starting + 1, events.end());
        // Two processor readings, two counter readings and four passes make 8. The 16 empty
        // intervals took 32 counter readings beforehand, which is why the start reading is number
        // 33.
        timed.resize(8);
        const std::string dac = "DACDirect(0, 0, 0)";
        EXPECT_THAT(timed, ElementsAre(testing::StartsWith("cpu time"), "reading 33", dac, dac, dac,
                                       dac, "reading 34", testing::StartsWith("cpu time")));
        EXPECT_EQ(cpuReadings(starting, events.end()), 2);
        ASSERT_EQ(result.tests.size(), 1u);
        EXPECT_EQ(result.tests[0].cpuMsPerPass, c.cpuMsPerPass);
        EXPECT_FALSE(result.tests[0].perCall.has_value());
    }
}

// The empty intervals measured before the first test must be left out too, so the whole recording
// is searched and not just the timed part.
TEST_F(RunTest, WithoutProcessorTimeNothingReadsIt) {
    RunRecorded(Settings(4, {TSpeedTestId::cbDACDirect1}, TCsaMode::csaNone));
    EXPECT_THAT(recorder::Events(), testing::Not(testing::Contains(testing::StartsWith("cpu"))));
}

// Going through the catalogue also shows that no two entries share a name, since one of them would
// then come back with the wrong id. The lookup is case-sensitive, and an unknown name gives an
// empty optional instead of an error.
TEST(Catalogue, NamesRoundTrip) {
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        EXPECT_EQ(speedtest::SpeedTestIdFromName(speedtest::SpeedTestName(test.Id)), test.Id);
    }
    EXPECT_EQ(speedtest::SpeedTestIdFromName("cbC3Scan"), TSpeedTestId::cbC3Scan);
    EXPECT_EQ(speedtest::SpeedTestIdFromName("cbc3scan"), std::nullopt);
}

} // namespace
