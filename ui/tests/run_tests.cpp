// The window against the simulated device with no added time: runs from
// "Speed Test USB" into Memo1, and the division error of a loop count of 0.
#include "ui/tests/Driver.h"

#include "speedtest/catalogue.h"
#include "ui/MainUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Lines = std::vector<std::string>;

const std::string kAsterisks(32, '*');

class TForm1RunTest : public testing::Test {
protected:
    void SetUp() override { ui_test::ShowForm(form); }

    // Clicks the control and gives the error boxes that came up.
    std::vector<ui_test::ShownBox> Press(ui::Control *control) {
        return ui_test::DismissMessageBoxes([control] { ui_test::Click(*control); });
    }

    TForm1 form;
};

// The lines of one run of every test with a loop count of 1, the figures
// as a pattern.
Lines ExpectedRunOfEveryTestOnce() {
    Lines lines = {"", kAsterisks};
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        lines.push_back("Starting 1" + std::string(test.StartSuffix));
        lines.push_back("Time taken for 1" + std::string(test.ResultLabel) +
                        "<figure>ms per transaction (average)");
        lines.push_back("errors: 0");
        lines.push_back("");
    }
    lines.push_back("");
    lines.push_back("Testing complete");
    return lines;
}

Lines Twice(const Lines &lines) {
    Lines twice = lines;
    twice.insert(twice.end(), lines.begin(), lines.end());
    return twice;
}

// The lines with each figure replaced by "<figure>", once it has the form
// of the four-digit format.
Lines WithoutFigures(Lines lines) {
    static const std::regex figure("was: -?\\d+([.,]\\d+)?(E-?\\d+)?ms per transaction");
    for (std::string &line : lines) {
        line = std::regex_replace(line, figure, "was: <figure>ms per transaction");
    }
    return lines;
}

TEST_F(TForm1RunTest, RunsEveryTickedTestIntoMemo1AndAppendsEachRun) {
    Press(form.CheckBox1);
    Press(form.Loop1Button);
    ASSERT_TRUE(Press(form.Button1).empty());
    const Lines once = ExpectedRunOfEveryTestOnce();
    EXPECT_EQ(WithoutFigures(form.Memo1->Lines()), once);

    ASSERT_TRUE(Press(form.Button1).empty());
    EXPECT_EQ(WithoutFigures(form.Memo1->Lines()), Twice(once));

    Press(form.ButtonClear);
    EXPECT_THAT(form.Memo1->Lines(), IsEmpty());
    form.InitResetRadios->SetItemIndex(0);
    form.ADBufRadios->SetItemIndex(0);
    ASSERT_TRUE(Press(form.Button1).empty());
    EXPECT_EQ(WithoutFigures(form.Memo1->Lines()), once);
}

TEST_F(TForm1RunTest, TheDefaultsRunTheC3TestAThousandTimes) {
    ASSERT_TRUE(Press(form.Button1).empty());
    EXPECT_THAT(WithoutFigures(form.Memo1->Lines()),
                ElementsAre("", kAsterisks, "Starting 1000 loop C3 get-scan Test",
                            "Time taken for 1000 loops of C3 get-scan was: "
                            "<figure>ms per transaction (average)",
                            "errors: 0", "", "", "Testing complete"));
}

TEST_F(TForm1RunTest, ALoopCountOf65536EndsInTheDivisionErrorReport) {
    form.Memo1->AddLine("an earlier line");
    form.LoopCountEdit->SetText("65536");

    const auto boxes = Press(form.Button1);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].errorIcon);
    EXPECT_EQ(boxes[0].title, "ui_run_tests");
    // No pass ran: the time taken is 0 unless the counter moved on between
    // the two readings.
    EXPECT_THAT(boxes[0].text, testing::AnyOf("Floating point division by zero.",
                                              "Invalid floating point operation."));
    EXPECT_THAT(form.Memo1->Lines(),
                ElementsAre("an earlier line", "", kAsterisks, "Starting 0 loop C3 get-scan Test"));

    // The window works as before, below the lines already there.
    Press(form.Loop1Button);
    ASSERT_TRUE(Press(form.Button1).empty());
    const Lines lines = form.Memo1->Lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[3], "Starting 0 loop C3 get-scan Test");
    EXPECT_EQ(lines[6], "Starting 1 loop C3 get-scan Test");
    EXPECT_EQ(lines.back(), "Testing complete");
}

} // namespace
