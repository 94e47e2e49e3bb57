// The window's behaviour against the recording device library, on
// whichever toolkit the build has: its start-up calls and defaults, its
// handlers, the settings it hands a run, what it does while the C3 test
// pumps events, and the error report.
#include "recorder/recorder.h"
#include "ui/tests/Driver.h"

#include "device/korvan.h"
#include "speedtest/catalogue.h"
#include "speedtest/loop_count.h"
#include "ui/ErrorReport.h"
#include "ui/MainUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using speedtest::TAdBufferKind;
using speedtest::TCsaMode;
using speedtest::TSpeedTestId;
using testing::ElementsAre;
using testing::IsEmpty;
using ui_test::Click;
using ui_test::DismissMessageBoxes;
using Lines = std::vector<std::string>;

// How many of the recorded calls were to the operation.
int CallsOf(std::string_view operation) {
    int count = 0;
    for (const std::string &call : recorder::Calls()) {
        // The bracket ends the name, so an operation whose name merely begins with the same
        // letters is not counted. After the window's creation, "DACDirect" gives 2: the
        // DACSetBoardRange call does not match.
        count += call.starts_with(std::string(operation) + "(") ? 1 : 0;
    }
    return count;
}

// A window shown as at program start; the recording starts after its
// creation.
class TForm1Test : public testing::Test {
protected:
    // The form member is built before SetUp runs, and its constructor already makes three device
    // calls. Resetting last drops them, so a test can expect an empty recording until it does
    // something itself.
    void SetUp() override {
        ui_test::ShowForm(form);
        recorder::Reset();
    }

    // Clicks the control and gives the error boxes that came up.
    std::vector<ui_test::ShownBox> Press(ui::Control *control) {
        // A run takes place inside the click, so when this returns the run has ended and its lines
        // and calls can be checked. An empty result means that no error was reported.
        return DismissMessageBoxes([control] { Click(*control); });
    }

    // The test framework builds a new fixture for each test, so every TEST_F starts with the
    // defaults, whatever an earlier one changed.
    TForm1 form;
};

TEST(TForm1Create, ResetsTheAnalogOutputsOfTheOnlyDevice) {
    // The reset has to come before the form, because the calls under test are made by its
    // constructor. ElementsAre also fixes their order: both outputs first, then the range.
    recorder::Reset();
    const TForm1 form;
    EXPECT_EQ(DeviceIndex, ONLY_DEVICE);
    EXPECT_THAT(recorder::Calls(), ElementsAre("DACDirect(-3, 0, 0)", "DACDirect(-3, 1, 0)",
                                               "DACSetBoardRange(-3, 0)"));
}

TEST(TForm1Create, OpensWhenThereIsNoDeviceAndEveryCallFails) {
    recorder::Script noDevice;
    noDevice.resolvedDevice = NO_DEVICE;
    // Answers every operation with the same failing status, whatever its name or arguments.
    noDevice.status = [](std::string_view, int) { return 0xFFFFFFFFu; };
    recorder::Reset(noDevice);
    TForm1 form;
    ui_test::ShowForm(form);
    EXPECT_TRUE(ui_test::IsShown(form));
    // The same count as with a working device: a failed call does not cut the constructor's
    // sequence short, nor does it write to the results box.
    EXPECT_EQ(recorder::Calls().size(), 3u);
    EXPECT_THAT(form.Memo1->Lines(), IsEmpty());
}

TEST_F(TForm1Test, StartsWithTheDefaultsOfTheTable) {
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        // Expects a tick on cbC3Scan and on no other box. That default is why a plain press of
        // Button1 in the tests below runs the C3 reads.
        EXPECT_EQ(form.TestBox(test.Id).Checked(), test.Id == TSpeedTestId::cbC3Scan)
            << speedtest::SpeedTestName(test.Id);
        EXPECT_EQ(form.TestBox(test.Id).Name(), speedtest::SpeedTestName(test.Id));
    }
    EXPECT_FALSE(form.CheckBox1->Checked());
    EXPECT_THAT(form.InitResetRadios->Items(), ElementsAre("Per 1000-Pass Test", "Global"));
    EXPECT_EQ(form.InitResetRadios->ItemIndex(), 1);
    EXPECT_THAT(form.ADBufRadios->Items(), ElementsAre("Static (Stack)", "Dynamic (Heap)"));
    EXPECT_EQ(form.ADBufRadios->ItemIndex(), 1);
    EXPECT_EQ(form.LoopCountEdit->Text(), "1000");
    EXPECT_THAT(form.Memo1->Lines(), IsEmpty());

    // The settings that a press of "Speed Test USB" would hand the run.
    const speedtest::TRunSettings settings = form.RunSettings();
    EXPECT_EQ(settings.LoopCount, 1000);
    EXPECT_EQ(settings.CsaMode, TCsaMode::csaGlobal);
    EXPECT_EQ(settings.AdBufferKind, TAdBufferKind::abDynamic);
    for (const auto &test : speedtest::SpeedTestCatalogue()) {
        EXPECT_EQ(settings.IsEnabled(test.Id), test.Id == TSpeedTestId::cbC3Scan);
    }
}

TEST_F(TForm1Test, AllTicksAndUnticksTheThirteenTestBoxes) {
    Click(*form.CheckBox1);
    EXPECT_TRUE(form.CheckBox1->Checked());
    for (const auto &test : speedtest::SpeedTestCatalogue()) {
        EXPECT_TRUE(form.TestBox(test.Id).Checked()) << speedtest::SpeedTestName(test.Id);
    }
    // The second click unticks CheckBox1, and the test boxes take on its new state; they are set
    // to match it, not each inverted.
    Click(*form.CheckBox1);
    for (const auto &test : speedtest::SpeedTestCatalogue()) {
        EXPECT_FALSE(form.TestBox(test.Id).Checked()) << speedtest::SpeedTestName(test.Id);
    }

    // Ticking a test box by hand leaves "All" as it is.
    Click(form.TestBox(TSpeedTestId::cbGetScanV));
    EXPECT_TRUE(form.TestBox(TSpeedTestId::cbGetScanV).Checked());
    EXPECT_FALSE(form.CheckBox1->Checked());
}

TEST_F(TForm1Test, PresetButtonsPutTheirCaptionIntoTheLoopCount) {
    // Starting from text that is no number shows that a preset replaces what is there.
    // RunSettings, called after each click, must then read the edit afresh.
    form.LoopCountEdit->SetText("abc");
    Click(*form.Loop1Button);
    EXPECT_EQ(form.LoopCountEdit->Text(), "1");
    EXPECT_EQ(form.RunSettings().LoopCount, 1);
    Click(*form.Loop1000Button);
    EXPECT_EQ(form.LoopCountEdit->Text(), "1000");
    EXPECT_EQ(form.RunSettings().LoopCount, 1000);
}

TEST_F(TForm1Test, ClearResultsEmptiesTheBox) {
    form.Memo1->AddLine("first");
    form.Memo1->AddLine("second");
    Click(*form.ButtonClear);
    EXPECT_THAT(form.Memo1->Lines(), IsEmpty());
    // Clearing concerns the window alone and must not reach the device.
    EXPECT_THAT(recorder::Calls(), IsEmpty());
}

TEST_F(TForm1Test, RunSettingsFollowTheRadioGroupsAndTheTestBoxes) {
    struct Case {
        int initResetIndex;
        int adBufIndex;
        TCsaMode csaMode;
        TAdBufferKind adBufferKind;
    };
    // An index of -1 means that no item is selected. The two groups treat it differently: the
    // first then gives a mode of its own, csaNone, while the second gives abDynamic, the same as
    // index 1.
    const Case cases[] = {
        {0, 0, TCsaMode::csaPerTest, TAdBufferKind::abStatic},
        {1, 1, TCsaMode::csaGlobal, TAdBufferKind::abDynamic},
        {-1, -1, TCsaMode::csaNone, TAdBufferKind::abDynamic},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "items " << c.initResetIndex << ", " << c.adBufIndex);
        form.InitResetRadios->SetItemIndex(c.initResetIndex);
        form.ADBufRadios->SetItemIndex(c.adBufIndex);
        // Read back because a toolkit's radio group may resist having no selection; a -1 that did
        // not take effect then shows here, next to the wrong setting it causes.
        EXPECT_EQ(form.InitResetRadios->ItemIndex(), c.initResetIndex);
        const speedtest::TRunSettings settings = form.RunSettings();
        EXPECT_EQ(settings.CsaMode, c.csaMode);
        EXPECT_EQ(settings.AdBufferKind, c.adBufferKind);
    }

    // Each test box governs the catalogue entry of its name.
    for (const auto &test : speedtest::SpeedTestCatalogue()) {
        // Ticking exactly one box per pass and checking every entry finds two boxes wired to each
        // other's tests, which a check with all of them ticked would miss.
        for (const auto &other : speedtest::SpeedTestCatalogue()) {
            form.TestBox(other.Id).SetChecked(other.Id == test.Id);
        }
        const speedtest::TRunSettings settings = form.RunSettings();
        for (const auto &entry : speedtest::SpeedTestCatalogue()) {
            EXPECT_EQ(settings.IsEnabled(entry.Id), entry.Id == test.Id)
                << speedtest::SpeedTestName(test.Id) << " ticked";
        }
    }
}

// The conversion has its own table of cases; these show that the edit's
// text goes through it and is kept modulo 65536.
TEST_F(TForm1Test, LoopCountIsTheEditsTextAsAnIntegerModulo65536) {
    // 70000 - 65536 = 4464. Below, leading blanks are skipped and "$" marks hexadecimal, so "$10"
    // is 16; a trailing blank is an error.
    form.LoopCountEdit->SetText("70000");
    EXPECT_EQ(form.RunSettings().LoopCount, 4464);
    form.LoopCountEdit->SetText("  $10");
    EXPECT_EQ(form.RunSettings().LoopCount, 16);
    form.LoopCountEdit->SetText("25 ");
    EXPECT_THROW(form.RunSettings(), speedtest::EConvertError);
}

TEST_F(TForm1Test, ALoopCountThatIsNotAnIntegerIsReportedAndNothingRuns) {
    form.Memo1->AddLine("an earlier line");
    form.LoopCountEdit->SetText("abc");

    // The text is converted before the run touches anything, so the earlier line must survive and
    // no device call may be recorded.
    const auto boxes = Press(form.Button1);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].errorIcon);
    EXPECT_EQ(boxes[0].title, "ui_form_tests"); // this program's file name
    EXPECT_EQ(boxes[0].text, "'abc' is not a valid integer value.");
    EXPECT_THAT(form.Memo1->Lines(), ElementsAre("an earlier line"));
    EXPECT_THAT(recorder::Calls(), IsEmpty());

    // The window works as before.
    Click(*form.Loop1Button);
    // The failed press must not leave the form marked as running, or this one would be refused and
    // no "Testing complete" would follow.
    EXPECT_THAT(Press(form.Button1), IsEmpty());
    EXPECT_EQ(form.Memo1->Lines().back(), "Testing complete");
}

// Pasted text is taken whole: the edit has no length limit of its own.
TEST_F(TForm1Test, ALoopCountOfAnyLengthIsTakenWhole) {
    // The significant digit stands last, so an edit that cut the text would yield 0 instead of 5.
    // The length exceeds the 32767 characters that Qt's line edit accepts by default.
    form.LoopCountEdit->SetText(std::string(40000, '0') + "5");
    EXPECT_EQ(form.LoopCountEdit->Text().size(), 40001u);
    EXPECT_EQ(form.RunSettings().LoopCount, 5);
}

TEST_F(TForm1Test, APressOfSpeedTestUsbIsRefusedWhileTheRunPumps) {
    form.LoopCountEdit->SetText("3");
    // The press comes in while the first C3 read's pump handles events.
    ui_test::Later([this] { Click(*form.Button1); });

    EXPECT_THAT(Press(form.Button1), IsEmpty());

    // One device lookup and three reads belong to a single run of three loops. A second run,
    // nested or started afterwards, would raise both counts.
    EXPECT_EQ(CallsOf("ResolveDeviceIndex"), 1);
    EXPECT_EQ(CallsOf("GenericVendorRead"), 3);
    const Lines lines = form.Memo1->Lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "Starting 3 loop C3 get-scan Test");
    EXPECT_THAT(lines[3], testing::StartsWith("Time taken for 3 loops of C3"));
    EXPECT_EQ(lines[7], "Testing complete");
    EXPECT_FALSE(form.Running());
}

TEST_F(TForm1Test, ClosingEndsTheRunAtOnceAndThenClosesTheWindow) {
    // Taken modulo 65536, -1 becomes 65535, a run long enough that an ignored close could not pass
    // unnoticed.
    form.LoopCountEdit->SetText("-1"); // 65535 reads, unless stopped
    ui_test::Later([this] { form.Close(); });

    EXPECT_THAT(Press(form.Button1), IsEmpty());

    EXPECT_FALSE(ui_test::IsShown(form));
    EXPECT_FALSE(form.Running());
    // The close arrives during the first read's pump, so no second read follows. That read is also
    // the last call recorded: a stopped run sends the device nothing more, and writes neither a
    // time nor "Testing complete".
    EXPECT_EQ(CallsOf("GenericVendorRead"), 1);
    EXPECT_THAT(recorder::Calls().back(), testing::StartsWith("GenericVendorRead("));
    EXPECT_THAT(form.Memo1->Lines(),
                ElementsAre("", std::string(32, '*'), "Starting 65535 loop C3 get-scan Test"));

    // Nothing is left of the run: shown again, the window runs as before.
    ui_test::ShowForm(form);
    form.LoopCountEdit->SetText("1");
    Click(*form.Button1);
    EXPECT_TRUE(ui_test::IsShown(form));
    EXPECT_EQ(form.Memo1->Lines().back(), "Testing complete");
}

TEST(ApplicationTitle, IsTheProgramFileNameCutAtItsFirstFullStop) {
    // The directories go first, then the name is cut: in "/opt/v1.2/speed.test.bin" the full stop
    // in "v1.2" does not count and "speed" remains. A name that starts with a full stop leaves an
    // empty title.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/ostrel-speedtest", "ostrel-speedtest"},
        {"/opt/tools/Project1.exe", "Project1"},
        {"/opt/v1.2/speed.test.bin", "speed"},
        {"relative/name", "name"},
        {"/opt/.hidden", ""},
    };
    for (const auto &[file, title] : cases) {
        EXPECT_EQ(ui::TitleFromProgramFile(file), title) << file;
    }
    // Taken from the running test program, so renaming that program means changing this name here
    // and in the box titles expected elsewhere.
    EXPECT_EQ(ui::ApplicationTitle(), "ui_form_tests");
}

TEST(ErrorReport, AddsAFullStopWhenTheLastCharacterSortsAfterIt) {
    // The comparison is by character code, where the full stop is 46. A slash (47), digits and
    // letters lie above it and get one added; a comma (44), "!" (33) and a blank (32) lie below
    // and do not. An empty message has no last character and stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Floating point division by zero", "Floating point division by zero."},
        {"Invalid floating point operation", "Invalid floating point operation."},
        {"ends in a digit 7", "ends in a digit 7."},
        {"ends in a slash /", "ends in a slash /."},
        {"ends in a full stop.", "ends in a full stop."},
        {"ends in a comma,", "ends in a comma,"},
        {"ends in a bang!", "ends in a bang!"},
        {"ends in a blank ", "ends in a blank "},
        {"", ""},
    };
    for (const auto &[message, shown] : cases) {
        EXPECT_EQ(ui::ReportedMessage(message), shown) << message;
    }
}

TEST(ErrorReport, ShowsAnErrorBoxAndLetsTheCallerCarryOn) {
    bool after = false;
    const auto boxes = DismissMessageBoxes([&] {
        // HandleEvent must catch the exception and return normally, or the next line would not be
        // reached. A standard exception serves here, so the report is not tied to EConvertError.
        ui::HandleEvent([] { throw std::runtime_error("Floating point division by zero"); });
        after = true;
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].errorIcon);
    EXPECT_EQ(boxes[0].title, "ui_form_tests");
    EXPECT_EQ(boxes[0].text, "Floating point division by zero.");
    EXPECT_TRUE(after);
}

// The box shows the whole message: a NUL in it, which no box can show,
// stands as "\\0" and does not end the text.
TEST(ErrorReport, ShowsTheWholeMessageANulIncluded) {
    // The length of 6 is given because a string built from the literal alone would end at the NUL,
    // leaving just "1". The conversion throws, and its message carries the NUL into the report.
    const auto boxes = DismissMessageBoxes(
        [] { ui::HandleEvent([] { speedtest::LoopCountFromText(std::string("1\0<b>2", 6)); }); });
    ASSERT_EQ(boxes.size(), 1u);
    // The source's doubled backslash is one backslash in the box, followed by the digit 0. The
    // characters after it, "<b>" among them, must come through unchanged.
    EXPECT_EQ(boxes[0].text, "'1\\0<b>2' is not a valid integer value.");
}

} // namespace
