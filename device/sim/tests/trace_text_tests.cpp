// The trace's text forms on their own: the pieces that the recording device
// library shares, and the edges that no simulator call reaches. The forms of
// each operation's line are checked through the simulator (core_tests.cpp).
#include "device/sim/trace_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace {

using korvan_sim::DecimalText;
using korvan_sim::HexBytesText;
using korvan_sim::HzRefText;
using korvan_sim::InAreaText;
using korvan_sim::Join;
using korvan_sim::OutAreaText;
using korvan_sim::RequestText;
using korvan_sim::SizeRefText;
using korvan_sim::TraceLine;

// The number of separators follows from the number of parts, not their content: three parts give
// two, one or none gives none.
TEST(TraceText, JoinPutsACommaBetweenEveryTwoParts) {
    EXPECT_EQ(Join({}), "");
    EXPECT_EQ(Join({"1"}), "1");
    EXPECT_EQ(Join({"1", "2", "3"}), "1, 2, 3");
    EXPECT_EQ(Join({"", "x"}), ", x") << "an empty part keeps its place";
    EXPECT_EQ(Join({"x", ""}), "x, ");
}

TEST(TraceText, NumbersRequestsAndBytes) {
    EXPECT_EQ(DecimalText(-3), "-3");
    // The minimum has no positive counterpart in 64 bits, so code that negated it before printing
    // the digits would overflow.
    EXPECT_EQ(DecimalText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // A value below 0x10 keeps its leading zero, so a request has two digits.
    EXPECT_EQ(RequestText(0x0A), "0x0A");
    EXPECT_EQ(RequestText(0xFF), "0xFF");
    const std::array<std::uint8_t, 3> bytes = {0x00, 0x5A, 0xFF};
    EXPECT_EQ(HexBytesText(bytes.data(), bytes.size()), "[00 5A FF]");
    EXPECT_EQ(HexBytesText(bytes.data(), 0), "[]");
    EXPECT_EQ(InAreaText(bytes.data(), 1, true), "[00]");
    // The length says 1000 but the array holds 3 bytes: with false, the text must come out without
    // reading the area.
    EXPECT_EQ(InAreaText(bytes.data(), 1000, false), "[...]");
    // Null wins even when the flag asks for the bytes.
    EXPECT_EQ(InAreaText(nullptr, 1, true), "null");
}

TEST(TraceText, References) {
    // The largest 32-bit value would show as -1 if it passed through a signed 32-bit type.
    const std::uint32_t size = 4294967295U;
    const double hz = 0.0023;
    EXPECT_EQ(SizeRefText(&size), "&4294967295");
    EXPECT_EQ(SizeRefText(nullptr), "null");
    EXPECT_EQ(HzRefText(&hz), "&0.0023") << "shortest form that reads back the same";
    EXPECT_EQ(HzRefText(nullptr), "null");
    // The value behind the pointer, 0.0023 here, stays out of the text.
    EXPECT_EQ(OutAreaText(&hz), "out");
    EXPECT_EQ(OutAreaText(nullptr), "null");
    EXPECT_EQ(TraceLine("GetDevices", "", 0), "GetDevices() -> 0");
    EXPECT_EQ(TraceLine("ResolveDeviceIndex", "7", -1), "ResolveDeviceIndex(7) -> -1");
}

} // namespace
