#include "app/core/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmorin {
namespace {

struct FloatCase {
    const char* name;
    long double value;
    const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, GeneralFormatWith15SignificantDigits) {
    EXPECT_EQ(text_from_float(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatText,
    ::testing::Values(
        FloatCase{"Zero", 0.0L, "0"}, FloatCase{"NegativeZero", -0.0L, "0"},
        FloatCase{"One", 1.0L, "1"}, FloatCase{"MinusOne", -1.0L, "-1"},
        FloatCase{"Half", 0.5L, "0.5"}, FloatCase{"NegativeFraction", -0.125L, "-0.125"},
        FloatCase{"SingleNearest099", static_cast<long double>(0.99f), "0.990000009536743"},
        FloatCase{"SingleNearest001", static_cast<long double>(0.01f), "0.00999999977648258"},
        FloatCase{"SmallestPlain", 0.0001L, "0.0001"},
        FloatCase{"JustBelowSmallestPlain", 0.0000999L, "9.99E-5"},
        FloatCase{"RoundsUpToSmallestPlain", 0.00009999999999999999L, "0.0001"},
        FloatCase{"LargestPlain", 999999999999999.0L, "999999999999999"},
        FloatCase{"RoundsUpToExponent", 999999999999999.9L, "1E15"},
        FloatCase{"TenToThe15", 1e15L, "1E15"}, FloatCase{"Exponent20", 1.5e20L, "1.5E20"},
        FloatCase{"NegativeSmall", -2.5e-7L, "-2.5E-7"},
        FloatCase{"CarryIntoNextDecade", 9.9999999999999995L, "10"},
        FloatCase{"CarryInFraction", 0.099999999999999999L, "0.1"},
        FloatCase{"FifteenDigitsKept", 1.23456789012345L, "1.23456789012345"},
        FloatCase{"SixteenthDigitRounds", 1.234567890123456L, "1.23456789012346"},
        FloatCase{"WholeWithFraction", 12345.678L, "12345.678"},
        FloatCase{"Infinity", std::numeric_limits<long double>::infinity(), "INF"},
        FloatCase{"NaN", std::numeric_limits<long double>::quiet_NaN(), "NAN"}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaves digits on the stack where the next call's buffers will lie, so that
// a conversion reading past its own text would pick them up.
[[gnu::noinline]] void LeaveDigitsOnTheStack() {
    volatile char junk[4096];
    for (auto& c : junk)
        c = '7';
}

TEST(FloatText, ReadsNothingPastItsOwnConversion) {
    for (long double value : {2.01789220967L, 0.5L, 1.5e20L, 2.5e-7L}) {
        const std::string clean = text_from_float(value);
        LeaveDigitsOnTheStack();
        EXPECT_EQ(text_from_float(value), clean);
    }
    LeaveDigitsOnTheStack();
    EXPECT_EQ(text_from_float(2.01789220967L), "2.01789220967");
}

TEST(FloatText, UsesTheGivenSeparatorInBothNotations) {
    EXPECT_EQ(text_from_float(2.5L, ","), "2,5");
    EXPECT_EQ(text_from_float(1.5e20L, ","), "1,5E20");
    EXPECT_EQ(text_from_float(0.001L, "\u066b"), "0\u066b001");
}

TEST(IntText, PlainDigits) {
    EXPECT_EQ(text_from_int(0), "0");
    EXPECT_EQ(text_from_int(31), "31");
    EXPECT_EQ(text_from_int(-7), "-7");
}

}  // namespace
}  // namespace velmorin
