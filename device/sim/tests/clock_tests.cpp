// The wait that sleeps, then spins, on a scripted clock: when it sleeps,
// until when, and that it reads the clock only for the last stretch. And
// the steady clock's wait once for real, for its deadline only.
#include "device/sim/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using korvan_sim::kSpinBeforeDeadline;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Time moves on by `readingStep` at every reading; a sleep records its
// wake-up and ends late by the next of `overshoots` (early, if negative;
// the last one repeats).
class ScriptedClock final : public korvan_sim::SleepThenSpinClock {
public:
    ScriptedClock(nanoseconds readingStep, std::vector<nanoseconds> overshoots)
        : readingStep_(readingStep), overshoots_(std::move(overshoots)) {}

    nanoseconds Now() noexcept override {
        now += readingStep_;
        ++readings;
        return now;
    }

    nanoseconds now{0};
    int readings = 0;
    std::vector<nanoseconds> sleeps; // the wake-up of each sleep

protected:
    void SleepUntil(nanoseconds wakeUp) noexcept override {
        now = wakeUp + overshoots_[std::min(sleeps.size(), overshoots_.size() - 1)];
        sleeps.push_back(wakeUp);
    }

private:
    nanoseconds readingStep_;
    std::vector<nanoseconds> overshoots_;
};

struct WaitCase {
    const char *what;
    nanoseconds wait; // from the time of the first reading
    std::vector<nanoseconds> overshoots;
    int sleeps;
    int maxReadings; // the spin, and the readings around each sleep
};

TEST(Wait, SleepsThroughAllButTheLastStretchThenSpins) {
    constexpr nanoseconds kStep = microseconds(1);
    constexpr nanoseconds kTypical = microseconds(100); // a sleep's lateness
    const int spinReadings = static_cast<int>(kSpinBeforeDeadline / kStep);
    const std::vector<WaitCase> cases = {
        {"deadline reached", nanoseconds(0), {kTypical}, 0, 1},
        {"shorter than the spin: no sleep", microseconds(100), {kTypical}, 0, 101},
        {"exactly the spin: no sleep", kSpinBeforeDeadline, {kTypical}, 0, spinReadings + 1},
        {"the longest transfer, 10 s", seconds(10), {kTypical}, 1, spinReadings + 2},
        {"a sleep that ends on time", milliseconds(50), {nanoseconds(0)}, 1, spinReadings + 2},
        {"a sleep that ends late by more than the spin",
         milliseconds(50),
         {kSpinBeforeDeadline + milliseconds(5)},
         1,
         2},
        {"a sleep woken early sleeps again",
         milliseconds(50),
         {-milliseconds(20), kTypical},
         2,
         spinReadings + 3},
    };
    for (const WaitCase &c : cases) {
        ScriptedClock clock(kStep, c.overshoots);
        const nanoseconds deadline = kStep + c.wait; // the first reading is at kStep
        clock.WaitUntil(deadline);
        EXPECT_GE(clock.now, deadline) << c.what;
        if (c.overshoots.back() <= kSpinBeforeDeadline) {
            EXPECT_LT(clock.now, deadline + kStep) << c.what << ": ends at the deadline";
        }
        ASSERT_EQ(clock.sleeps.size(), static_cast<std::size_t>(c.sleeps)) << c.what;
        for (const nanoseconds wakeUp : clock.sleeps) {
            EXPECT_EQ(wakeUp, deadline - kSpinBeforeDeadline) << c.what;
        }
        EXPECT_LE(clock.readings, c.maxReadings) << c.what;
    }
}

TEST(Wait, SteadyClockWaitsUntilTheDeadline) {
    korvan_sim::SteadyClock clock;
    for (const nanoseconds wait : {nanoseconds(microseconds(200)), kSpinBeforeDeadline * 2}) {
        const nanoseconds start = clock.Now();
        const nanoseconds deadline = start + wait;
        clock.WaitUntil(deadline);
        const nanoseconds end = clock.Now();
        EXPECT_GE(end, deadline);
        EXPECT_LT(end - start, seconds(5));
    }
}

} // namespace
