#include "support/message_text.h"
#include "support/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velmorin {
namespace {

struct FloatCase {
    const char* name;
    long double value;
    const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, GeneralFormatWith15SignificantDigits) {
    EXPECT_EQ(TextFromFloat(GetParam().value), GetParam().text);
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
        const std::string clean = TextFromFloat(value);
        LeaveDigitsOnTheStack();
        EXPECT_EQ(TextFromFloat(value), clean);
    }
    LeaveDigitsOnTheStack();
    EXPECT_EQ(TextFromFloat(2.01789220967L), "2.01789220967");
}

TEST(FloatText, UsesTheGivenSeparatorInBothNotations) {
    EXPECT_EQ(TextFromFloat(2.5L, ","), "2,5");
    EXPECT_EQ(TextFromFloat(1.5e20L, ","), "1,5E20");
    EXPECT_EQ(TextFromFloat(0.001L, "\u066b"), "0\u066b001");
}

TEST(IntText, PlainDigits) {
    EXPECT_EQ(TextFromInt(0), "0");
    EXPECT_EQ(TextFromInt(31), "31");
    EXPECT_EQ(TextFromInt(-7), "-7");
}

// Echoed input: UTF-8 text and backslashes as they are; control characters
// (C0, DEL, C1) and every byte that is not part of a well-formed UTF-8
// sequence as \xNN.
TEST(EscapedText, KeepsTextAndEscapesWhatATerminalWouldActOn) {
    const std::pair<std::string, std::string> cases[] = {
        {"0.5", "0.5"},
        {"a\\b", "a\\b"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f\t\n", "\\x7f\\x09\\x0a"},
        {"\xc2\x9b", "\\xc2\\x9b"},                    // C1 control
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
        {"\xe2\x82", "\\xe2\\x82"},                    // cut short
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xff", "\\xff"},
        // What shows nothing or reorders what follows: a byte order mark,
        // a zero-width space, a right-to-left override, a line separator.
        {"\xef\xbb\xbf"
         "bias",
         "\\xef\\xbb\\xbf"
         "bias"},
        {"a\xe2\x80\x8b"
         "b",
         "a\\xe2\\x80\\x8b"
         "b"},
        {"\xe2\x80\xae"
         "cba",
         "\\xe2\\x80\\xae"
         "cba"},
        {"\xe2\x80\xa8", "\\xe2\\x80\\xa8"},
        {"\xe2\x80\xaf", "\xe2\x80\xaf"},  // a narrow no-break space shows
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(EscapedText(text), escaped);
        EXPECT_EQ(QuotedText(text), "'" + escaped + "'");
    }
}

}  // namespace
}  // namespace velmorin

namespace velmorin {
namespace {

// The general format built independently from printf's correctly rounded
// %.14Le (C locale in tests), as a reference for the conversion's fast paths.
std::string ReferenceText(long double value) {
    if (value == 0) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);
    std::string s = buffer;
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const std::size_t e = s.find('e');
    const int exponent = std::stoi(s.substr(e + 1));
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string text = negative ? "-" : "";
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            text.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
        } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
            text.append(digits).append(exponent + 1 - digits.size(), '0');
        } else {
            text.append(digits, 0, exponent + 1).append(".").append(digits, exponent + 1);
        }
    } else {
        text.append(digits, 0, 1);
        if (digits.size() > 1) text.append(".").append(digits, 1);
        text.append("E").append(std::to_string(exponent));
    }
    return text;
}

float FloatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(FloatText, SinglesMatchTheCorrectlyRoundedReference) {
    std::mt19937 random(20261216);
    std::vector<float> values;
    for (int i = 0; i < 200000; ++i) {
        const float f = FloatFromBits(static_cast<std::uint32_t>(random()));
        if (std::isfinite(f)) values.push_back(f);
    }
    // Every float of a few whole binades where the table's values lie
    // (0.5 to 1 and 0.03125 to 0.0625), sampled densely, and the edges of the
    // fast path's exponent range.
    for (std::uint32_t bits = 0x3F000000; bits < 0x3F800000; bits += 37)
        values.push_back(FloatFromBits(bits));
    for (std::uint32_t bits = 0x3D000000; bits < 0x3D800000; bits += 41)
        values.push_back(FloatFromBits(bits));
    for (float f : {0.01f, 0.99f, 1.0f, 16777215.0f, 16777216.0f, 3.0e-6f, 9.5367431640625e-7f,
                    1e-5f, 0.0001f, 1e15f, 999999999999999.0f, 1e-45f}) {
        values.push_back(f);
        values.push_back(std::nextafter(f, 0.0f));
        values.push_back(std::nextafter(f, 1e30f));
    }
    for (float f : values) {
        for (float v : {f, -f}) {
            ASSERT_EQ(TextFromFloat(v), ReferenceText(v)) << std::hexfloat << v;
        }
    }
}

// At most 60 characters are shown, then an ellipsis; a character is cut
// whole, and an escaped byte counts as one.
TEST(EscapedText, CutsALongTextOnACharactersBoundary) {
    const std::string sixty(60, '9');
    EXPECT_EQ(EscapedText(sixty), sixty);
    EXPECT_EQ(EscapedText(sixty + "9"), sixty + "\u2026");
    EXPECT_EQ(EscapedText(std::string(10'000'000, '7')), std::string(60, '7') + "\u2026");
    std::string accents;
    for (int i = 0; i < 61; ++i)
        accents += "\xc3\xa9";
    EXPECT_EQ(EscapedText(accents), accents.substr(0, 120) + "\u2026");
    EXPECT_EQ(EscapedText(std::string(61, '\x1b')).size(), 60 * 4 + 3);
    EXPECT_EQ(QuotedText("abcdef", 3), "'abc\u2026'");
    EXPECT_EQ(EscapedText(std::string(5000, 'n'), kAllCharacters), std::string(5000, 'n'));
}

}  // namespace
}  // namespace velmorin
