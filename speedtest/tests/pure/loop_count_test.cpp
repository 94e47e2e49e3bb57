/*
 * Checks the conversion of text to a signed 32-bit integer, and the reduction of such an integer
 * to a 16-bit loop count. One table holds accepted text with its value, another holds text that
 * must throw EConvertError with an exact message. The loop count tests then rely on the same
 * conversion and look only at the wrap-around and at the error passing through. Each table row
 * runs under a trace naming its text, so a failure shows which row it came from.
 */
#include "speedtest/loop_count.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace speedtest {
namespace {

using testing::ThrowsMessage;

struct ValidCase {
    std::string_view text;
    std::int32_t expected;
};

TEST(StrToInt, ConvertsDecimalAndHexadecimalText) {
    // The lowest value is written as -2147483647 - 1 because 2147483648 alone does not fit a
    // 32-bit int. Eight hexadecimal digits are taken as a bit pattern, so $FFFFFFFF is -1.
    const ValidCase cases[] = {
        // Decimal, with leading spaces and signs.
        {"25", 25},
        {"  25", 25},
        {"+25", 25},
        {"-25", -25},
        {"   -7", -7},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"00000000000000000000025", 25},
        {"2147483647", 2147483647},
        {"+2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // Hexadecimal, every prefix, both cases of digit.
        {"$10", 16},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"  $10", 16},
        {"$0", 0},
        {"$a", 10},
        {"$00000001", 1},
        {"$7FFFFFFF", 2147483647},
        {"0x80000000", -2147483647 - 1},
        {"$FFFFFFFF", -1},
    };
    for (const ValidCase &c : cases) {
        SCOPED_TRACE(std::string("text: \"") + std::string(c.text) + "\"");
        EXPECT_EQ(StrToInt(c.text), c.expected);
    }
}

TEST(StrToInt, RejectsTextThatIsNotAnInteger) {
    const std::string_view texts[] = {
        "",
        " ",
        "   ",
        "abc",
        "  abc",
        "25 ",
        "  25 ",
        "2 5",
        "\t25",
        "25\n",
        "+",
        "-",
        "+-1",
        "--1",
        "- 1",
        "1.0",
        "1e3",
        // One past each end of the range, and far past.
        "2147483648",
        "+2147483648",
        "-2147483649",
        "99999999999999999999",
        // Hexadecimal: no digits, nine digits, a sign, a bad digit.
        "$",
        "x",
        "0x",
        "0X",
        "$123456789",
        "$000000001",
        "+$10",
        "-$10",
        "-0x10",
        "$ 10",
        "$1G",
        "0x10 ",
    };
    for (const std::string_view text : texts) {
        const std::string quoted = "'" + std::string(text) + "'";
        SCOPED_TRACE("text: " + quoted);
        // The call sits in a lambda so that the matcher makes it and catches the throw. The
        // message must quote the text unchanged, spaces and control characters included.
        EXPECT_THAT([text] { return StrToInt(text); },
                    ThrowsMessage<EConvertError>(quoted + " is not a valid integer value"));
    }
}

struct LoopCountCase {
    std::string_view text;
    std::uint16_t expected;
};

TEST(LoopCountFromText, KeepsTheValueModulo65536) {
    // The low 16 bits are kept: 70000 - 65536 = 4464, -1 becomes 65535, and 2147483647
    // (0x7FFFFFFF) also ends in 0xFFFF.
    const LoopCountCase cases[] = {
        {"1000", 1000},     {"1", 1},      {"65535", 65535}, {"65536", 0},  {"70000", 4464},
        {"-1", 65535},      {"-65536", 0}, {"$FFFF", 65535}, {"$10000", 0}, {"2147483647", 65535},
        {"-2147483648", 0},
    };
    for (const LoopCountCase &c : cases) {
        SCOPED_TRACE(std::string("text: \"") + std::string(c.text) + "\"");
        EXPECT_EQ(LoopCountFromText(c.text), c.expected);
    }
}

TEST(LoopCountFromText, PassesOnTheConversionError) {
    EXPECT_THAT([] { return LoopCountFromText("abc"); },
                ThrowsMessage<EConvertError>("'abc' is not a valid integer value"));
}

} // namespace
} // namespace speedtest
