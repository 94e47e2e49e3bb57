// Through the real shared library with KORVAN_SIM_DRIFT=1000%/min and a
// fixed 1 ms latency (set by CTest before the first call), on the real
// clock: calls made about a second after the first take longer than the
// first ones by the drift of that second, about 16%.
#include "device/korvan.h"
#include "tests/c_api_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The median time of a few calls made now.
Clock::duration MedianCallNow() {
    std::vector<Clock::duration> durations;
    for (int i = 0; i < 25; ++i) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(DACDirect(ONLY_DEVICE, 0, 0), 0U);
        durations.push_back(Clock::now() - start);
    }
    return korvan_sim_test::Median(durations);
}

TEST(CApiDrift, CallsTakeLongerAsTimeGoesOn) {
    ASSERT_EQ(GetDevices(), 0U);
    const Clock::duration early = MedianCallNow(); // within 30 ms of the load: under 0.5% more
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    const Clock::duration later = MedianCallNow(); // 0.93 s on: about 15.5% more
    // Without drift the two medians are within a few microseconds of each
    // other (1000.7 and 1002.1 us here).
    EXPECT_GE(later, early + early * 8 / 100)
        << std::chrono::duration<double, std::micro>(early).count() << " us, then "
        << std::chrono::duration<double, std::micro>(later).count() << " us";
}

} // namespace
