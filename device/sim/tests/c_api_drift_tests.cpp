// Through the real shared library with KORVAN_SIM_DRIFT=1000%/min (set by
// CTest before the first call) and the default usb-high-speed timing, on
// the real clock: three seconds after the first call, a tight loop's calls
// take about half as long again as a microframe.
#include "device/korvan.h"
#include "tests/c_api_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(CApiDrift, CallsTakeLongerAsTimeGoesOn) {
    ASSERT_EQ(GetDevices(), 0U);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::vector<Clock::duration> durations;
    for (int i = 0; i < 400; ++i) {
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(DACDirect(ONLY_DEVICE, 0, 0), 0U);
        durations.push_back(Clock::now() - start);
    }
    // 1000%/min for 3 s and more: 50% or more of the call's own 125 us
    // microframe, less the loop's own time, which the next call's frame
    // takes back (without drift: 125 us at most).
    EXPECT_GE(korvan_sim_test::Median(durations), std::chrono::microseconds(160));
}

} // namespace
