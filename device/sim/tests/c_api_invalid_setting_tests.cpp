// Through the real shared library with KORVAN_SIM_LATENCY=fast (invalid,
// set by CTest): one message on standard error at the first call, none
// after, and the default usb-high-speed timing measured on the real clock.
#include "device/korvan.h"
#include "test_support/captured_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(CApiInvalidSetting, ReportedOnceAndTheDefaultUsed) {
    CapturedStream firstCall(stderr);
    EXPECT_EQ(GetDevices(), 0U);
    const std::string first = firstCall.Text();
    EXPECT_EQ(first, "korvan simulator: KORVAN_SIM_LATENCY=\"fast\" is not valid; accepted: "
                     "usb-high-speed, usb-full-speed, none, or a fixed time per transfer as a "
                     "whole number followed by us or ms (such as 250us or 2ms, at most "
                     "10000ms); using the default (usb-high-speed)\n");

    CapturedStream laterCalls(stderr);
    constexpr int kCalls = 40;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(DACDirect(ONLY_DEVICE, 0, 0), 0U);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(laterCalls.Text(), "") << "reported once only";
    // One transfer per call, each ending on a 125 us microframe boundary:
    // at least 39 whole microframes (the first call may start mid-frame).
    EXPECT_GE(elapsed, std::chrono::microseconds(125) * (kCalls - 1));
}

} // namespace
