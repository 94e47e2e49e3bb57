/*
 * Checks the warnings drawn from a machine's state and the one-line description of that state.
 * Tests start from the same quiet machine and change a few fields, so a warning that appears can
 * be traced to the change. Warnings are compared as whole texts or by how they begin, which makes
 * their wording, number format and order part of what is held fixed here.
 */
#include "cli/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cli::MachineWarnings;
using cli::WarningFacts;
using platform::FrequencyScaling;
using platform::MachineState;

// A quiet machine of 4 processors, as Linux reports one.
MachineState Quiet() {
    // Nothing here may cause a warning, as the other tests build on it: the load of 0.5 is below
    // the 4 processors, and each governor is 'performance' with its ceiling (3600000) equal to the
    // hardware maximum, the last number.
    MachineState state;
    state.processorCount = 4;
    state.processors = {0, 1, 2, 3};
    state.scheduling = "SCHED_OTHER";
    state.scaling = {{0, "performance", 800000, 3600000, 3600000},
                     {1, "performance", 800000, 3600000, 3600000},
                     {2, "performance", 800000, 3600000, 3600000},
                     {3, "performance", 800000, 3600000, 3600000}};
    state.loadAverage = 0.5;
    state.counterFrequency = 1000000000;
    return state;
}

// Starts with the closing parenthesis of the list of processors, which each expected warning opens
// itself.
const std::string kScalingAdvice =
    "): each figure depends on the clock speed of the moment; the 'performance' governor holds "
    "it at its maximum (cpupower frequency-set -g performance)";

// Empty facts must count as an optimised build, or the first comparison would find the warning
// about the build.
TEST(MachineWarnings, NoneWhenNothingMisleads) {
    EXPECT_EQ(MachineWarnings(Quiet(), {}), std::vector<std::string>{});
    MachineState unexposed = Quiet();
    unexposed.scaling.clear();   // a virtual machine
    // The limit itself: 4.0 on 4 processors is accepted, while 4.01 is warned about in a later
    // test.
    unexposed.loadAverage = 4.0; // as many as the processors
    EXPECT_EQ(MachineWarnings(unexposed, {}), std::vector<std::string>{});
    MachineState windows = Quiet();
    windows.scaling.clear();
    windows.loadAverage.reset();
    // The current resolution comes first, then the finest and the coarsest the system offers.
    windows.timerResolution = platform::TimerResolution{1.0, 0.5, 15.625};
    EXPECT_EQ(MachineWarnings(windows, {.optimisedBuild = true, .pausedTestSelected = true}),
              std::vector<std::string>{});
    windows.timerResolution->currentMs = 2.0;
    EXPECT_EQ(MachineWarnings(windows, {.optimisedBuild = true, .pausedTestSelected = true}),
              std::vector<std::string>{})
        << "2 ms is close enough to 1";
}

TEST(MachineWarnings, SayWhichProcessorsScaleTheirFrequency) {
    struct Case {
        std::vector<FrequencyScaling> scaling;
        std::string warning;
    };
    // Neighbours with the same governor are joined ('0-1'), and processor 2 is left out as it runs
    // at full speed. The second case shows that the governor's name is not enough: 'performance'
    // with a ceiling of 2000000 under a maximum of 3600000 is still reported.
    const Case cases[] = {
        {{{0, "powersave", 800000, 3600000, 3600000},
          {1, "powersave", 800000, 3600000, 3600000},
          {2, "performance", 800000, 3600000, 3600000},
          {3, "schedutil", 800000, 3600000, 3600000}},
         "warning: frequency scaling is on ('powersave' on processors 0-1, 'schedutil' on "
         "processor 3" +
             kScalingAdvice},
        {{{2, "performance", 800000, 2000000, 3600000}},
         "warning: frequency scaling is on ('performance' below the maximum on processor 2" +
             kScalingAdvice},
    };
    for (const Case &each : cases) {
        MachineState state = Quiet();
        state.scaling = each.scaling;
        EXPECT_EQ(MachineWarnings(state, {}), std::vector<std::string>{each.warning});
    }
    MachineState floorAtMaximum = Quiet();
    // With floor, ceiling and maximum all 3600000 the clock has no room to move, so even
    // 'powersave' gives no warning.
    floorAtMaximum.scaling = {{0, "powersave", 3600000, 3600000, 3600000}};
    EXPECT_EQ(MachineWarnings(floorAtMaximum, {}), std::vector<std::string>{});
}

TEST(MachineWarnings, SayALoadAboveTheProcessorsCount) {
    MachineState state = Quiet();
    state.loadAverage = 4.01;
    EXPECT_EQ(MachineWarnings(state, {}),
              std::vector<std::string>{"warning: the load average is 4.01 on 4 processors: other "
                                       "work shares them, and its time lands in the figures"});
}

TEST(MachineWarnings, SayABuildWithoutOptimisation) {
    EXPECT_EQ(MachineWarnings(Quiet(), {.optimisedBuild = false, .pausedTestSelected = false}),
              std::vector<std::string>{"warning: this runner was built without optimisation: "
                                       "its own code adds to each figure (build it with the "
                                       "default preset)"});
}

TEST(MachineWarnings, SayThePausedTestsPausesFollowACoarseTimer) {
    MachineState state = Quiet();
    // 15.625 is printed with one decimal, as 15.6; the 4.0 set further down is printed as plain 4.
    state.timerResolution = platform::TimerResolution{15.625, 0.5, 15.625};
    EXPECT_EQ(MachineWarnings(state, {.optimisedBuild = true, .pausedTestSelected = true}),
              std::vector<std::string>{
                  "warning: cbFWPCustomer's 1 ms pauses take about 15.6 ms at this timer "
                  "resolution; --timer-resolution 1 asks for 1 ms"});
    EXPECT_EQ(MachineWarnings(state, {.optimisedBuild = true, .pausedTestSelected = false}),
              std::vector<std::string>{})
        << "only the paused test pauses";
    state.timerResolution->currentMs = 4.0;
    EXPECT_EQ(MachineWarnings(state, {.optimisedBuild = true, .pausedTestSelected = true}).at(0),
              "warning: cbFWPCustomer's 1 ms pauses take about 4 ms at this timer resolution; "
              "--timer-resolution 1 asks for 1 ms");
}

TEST(MachineWarnings, ComeInAFixedOrder) {
    MachineState state = Quiet();
    // One changed processor is enough for the first of the four warnings; the expected order is
    // scaling, load, build, timer.
    state.scaling[0].governor = "ondemand";
    state.loadAverage = 9.5;
    state.timerResolution = platform::TimerResolution{15.625, 0.5, 15.625};
    const std::vector<std::string> warnings =
        MachineWarnings(state, {.optimisedBuild = false, .pausedTestSelected = true});
    // Fatal on purpose: with fewer warnings the indexing below would read past the end. Each rfind
    // from position 0 asks whether the text starts with those words.
    ASSERT_EQ(warnings.size(), 4U);
    EXPECT_EQ(warnings[0].rfind("warning: frequency scaling", 0), 0U);
    EXPECT_EQ(warnings[1].rfind("warning: the load average is 9.50 on 4", 0), 0U);
    EXPECT_EQ(warnings[2].rfind("warning: this runner was built without", 0), 0U);
    EXPECT_EQ(warnings[3].rfind("warning: cbFWPCustomer's", 0), 0U);
}

TEST(MachineStateText, SaysWhatTheRunsHave) {
    MachineState state = Quiet();
    // One processor out of 4 makes the text say 'pinned'; with all four it gives the range 0-3 and
    // no such word.
    state.processors = {2};
#ifdef _WIN32
    // Scaling and load are emptied as Windows has neither, and the expected text leaves both out
    // without a remark.
    state.scheduling = "realtime";
    state.priority = 15;
    state.scaling.clear();
    state.loadAverage.reset();
    state.timerResolution = platform::TimerResolution{1.0, 0.5, 15.625};
    state.counterFrequency = 10000000;
    EXPECT_EQ(cli::MachineStateText(state),
              "for the runs: processor 2 of 4 (pinned); priority class realtime, thread priority "
              "15; timer resolution 1 ms (0.5 to 15.6); counter 10000000 Hz");
#else
    // The same priority field reads as 'priority 10' under SCHED_FIFO and as 'nice -10' under
    // SCHED_OTHER below.
    state.scheduling = "SCHED_FIFO";
    state.priority = 10;
    state.memoryLocked = true;
    state.scaling[3].governor = "powersave";
    EXPECT_EQ(cli::MachineStateText(state),
              "for the runs: processor 2 of 4 (pinned); SCHED_FIFO priority 10, memory locked; "
              "governor performance on 0-2, powersave on 3; load average 0.50; counter "
              "1000000000 Hz");
    // Starts afresh, so that the pinning, the locked memory and the changed governor do not carry
    // over.
    state = Quiet();
    state.scaling.clear();
    state.priority = -10;
    EXPECT_EQ(cli::MachineStateText(state),
              "for the runs: processors 0-3 of 4; SCHED_OTHER nice -10; frequency scaling not "
              "exposed; load average 0.50; counter 1000000000 Hz");
#endif
}

} // namespace
