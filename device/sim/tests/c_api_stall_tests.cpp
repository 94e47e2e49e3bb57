// Through the real shared library with KORVAN_SIM_STALL=every:50ms,for:30ms
// (set by CTest before the first call) and the default usb-high-speed
// timing, on the real clock: a tight loop meets a window every 50 ms and one
// call waits out most of it, while the typical call stays one microframe.
#include "device/korvan.h"
#include "tests/c_api_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(CApiStall, OneCallPerPeriodWaitsOutTheWindow) {
    ASSERT_EQ(GetDevices(), 0U);
    std::vector<Clock::duration> durations;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(DACDirect(ONLY_DEVICE, 0, 0), 0U);
        durations.push_back(Clock::now() - start);
    }
    // Five windows begin in the 300 ms; a call that meets one at its start
    // takes 30 ms. A busy machine may take a call off the processor through
    // a window's start, so fewer than five are asked for.
    const auto slow = std::count_if(durations.begin(), durations.end(), [](auto duration) {
        return duration >= std::chrono::milliseconds(20);
    });
    EXPECT_GE(slow, 3);
    EXPECT_LT(korvan_sim_test::Median(durations), std::chrono::milliseconds(1))
        << "the median call is not stalled";
}

} // namespace
