/*
 * Checks the conversions between text and numbers in both directions. Tables of cases feed texts
 * to WholeFromText and SingleFromText, whose Checked result holds a value or a reason for refusal;
 * each parameterized test compares the reason first and reads the value only after ok(). The plain
 * tests cover writing into an existing variable, the shortest, fixed, general and whole-number
 * texts, and the wording of a range refusal.
 */
#include "support/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace velmorin {
namespace {

// Every whole-number form on the texts where they differ: its value, or its
// reason.
struct WholeCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    WholeForm form;
    const char* text;
    // Refused rows carry 0 here, which is not compared.
    int value;           // when accepted
    const char* reason;  // "" when accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WholeCase; without it a failure would print the struct's raw bytes.
void PrintTo(const WholeCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeNumbers : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumbers, ReadTheirFormOnly) {
    const WholeCase& c = GetParam();
    // The bounds reappear in the expected reasons, so changing them means changing the table. With
    // 1 as the lower bound, "-0" is well formed but reads as 0 and is refused for its range, not
    // its form.
    const Checked<int> read = WholeFromText(c.text, 1, 9, c.form);
    EXPECT_EQ(read.Reason(), c.reason);
    if (read.ok()) {
        EXPECT_EQ(read.Value(), c.value);
    }
}

// The last two rows overflow int and long long. Their form is still good, so they must be refused
// as out of range, neither wrapped into the range nor called malformed.
INSTANTIATE_TEST_SUITE_P(
    Forms, WholeNumbers,
    ::testing::Values(
        WholeCase{"ParameterPlus", kParameterWhole, "+3", 3, ""},
        WholeCase{"ParameterMinus", kParameterWhole, "-3", 0, "is outside 1 to 9"},
        WholeCase{"ParameterMinusZero", kParameterWhole, "-0", 0, "is outside 1 to 9"},
        WholeCase{"OptionPlus", kOptionWhole, "+3", 3, ""},
        WholeCase{"OptionMinus", kOptionWhole, "-3", 0, "is outside 1 to 9"},
        WholeCase{"OptionMinusZero", kOptionWhole, "-0", 0, "is outside 1 to 9"},
        WholeCase{"OptionSignAlone", kOptionWhole, "-", 0, "is not a whole number"},
        WholeCase{"OptionTwoSigns", kOptionWhole, "+-3", 0, "is not a whole number"},
        WholeCase{"DigitsPlus", kDigitsWhole, "+3", 3, ""},
        WholeCase{"DigitsHigh", kDigitsWhole, "9", 9, ""},
        WholeCase{"Empty", kParameterWhole, "", 0, "is not a whole number"},
        WholeCase{"Space", kParameterWhole, " 3", 0, "is not a whole number"},
        WholeCase{"Decimal", kParameterWhole, "3.0", 0, "is not a whole number"},
        WholeCase{"BeyondInt", kParameterWhole, "99999999999", 0, "is outside 1 to 9"},
        WholeCase{"BeyondLongLong", kOptionWhole, "-99999999999999999999", 0, "is outside 1 to 9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Decimals in the run parameters' form and the options', bit for bit.
struct DecimalCase {
    const char* name;
    DecimalForm form;
    const char* text;
    float value;         // when accepted
    const char* reason;  // "" when accepted
};

void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << c.name;
}

class DecimalNumbers : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalNumbers, AreRoundedOnceToSingle) {
    const DecimalCase& c = GetParam();
    const Checked<float> read = SingleFromText(c.text, c.form);
    EXPECT_EQ(read.Reason(), c.reason);
    if (read.ok()) {
        // Comparing bits tells 0.0f from -0.0f, which == would treat as equal; the rows for
        // "-1e-50" differ by form in just that sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read.Value()),
                  std::bit_cast<std::uint32_t>(c.value));
    }
}

constexpr DecimalForm kTinyToZero{.negative_zero = true, .tiny_to_zero = true};

// Half the smallest subnormal is 2^-150, about 7.006e-46, so 7.1e-46 rounds up to 2^-149 and 7e-46
// down to 0. Digits and exponent count together: "100000e-55" is 1e-50 and becomes 0, while
// "0.0000001e46" is 1e39, beyond the largest float of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecimalNumbers,
    ::testing::Values(
        DecimalCase{"PointFirst", kParameterDecimal, ".5", 0.5f, ""},
        DecimalCase{"PointLast", kParameterDecimal, "5.", 5.0f, ""},
        DecimalCase{"ParameterPlus", kParameterDecimal, "+2.5e-1", 0.25f, ""},
        DecimalCase{"OptionPlus", kOptionDecimal, "+0.5", 0.5f, ""},
        DecimalCase{"ParameterMinusZero", kParameterDecimal, "-0", 0.0f, ""},
        DecimalCase{"OptionMinusZero", kOptionDecimal, "-0", 0.0f, ""},
        DecimalCase{"Subnormal", kParameterDecimal, "1e-40", 1e-40f, ""},
        // The smallest subnormal, and the texts on either side of half of it.
        DecimalCase{"SmallestSubnormal", kOptionDecimal, "1e-45", 0x1p-149f, ""},
        DecimalCase{"AboveHalfTheSmallest", kParameterDecimal, "7.1e-46", 0x1p-149f, ""},
        DecimalCase{"BelowHalfTheSmallest", kParameterDecimal, "7e-46", 0.0f, ""},
        DecimalCase{"Tiny", kParameterDecimal, "1e-50", 0.0f, ""},
        DecimalCase{"TinyOption", kOptionDecimal, "1e-46", 0.0f, ""},
        DecimalCase{"NegativeTinyIsPlusZero", kParameterDecimal, "-1e-50", 0.0f, ""},
        DecimalCase{"TinyToZero", kTinyToZero, "-1e-50", -0.0f, ""},
        DecimalCase{"LargeParameter", kParameterDecimal, "1e39", 0,
                    "is outside the range of single precision"},
        DecimalCase{"TinyWrittenOut", kTinyToZero,
                    "0.00000000000000000000000000000000000000000000000001", 0.0f, ""},
        DecimalCase{"TinyByItsExponent", kTinyToZero, "100000e-55", 0.0f, ""},
        DecimalCase{"LargeStaysRefused", kTinyToZero, "0.0000001e46", 0,
                    "is outside the range of single precision"},
        DecimalCase{"Exponentless", kParameterDecimal, "1e", 0, "is not a decimal number"},
        DecimalCase{"PointAlone", kParameterDecimal, ".", 0, "is not a decimal number"},
        DecimalCase{"Infinity", kOptionDecimal, "inf", 0, "is not a decimal number"},
        DecimalCase{"Hexadecimal", kOptionDecimal, "0x1p-1", 0, "is not a decimal number"},
        DecimalCase{"Comma", kParameterDecimal, "0,5", 0, "is not a decimal number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleFromText, SinglePrecisionIsRoundedOnceAndTinyValuesAreNotDropped) {
    // Starts at a value that none of the texts give, so a missing write by Into shows.
    float value = 7.0f;
    ASSERT_EQ(SingleFromText("0.1", kTinyToZero).Into(value).Reason(), "");
    EXPECT_EQ(value, 0.1f);
    // just above a tie
    ASSERT_EQ(SingleFromText("1.00000005960464477539062500001", kTinyToZero).Into(value).Reason(),
              "");
    // The tie is 1 + 2^-24, and the text exceeds it by 1e-29. Rounding to double first would lose
    // that excess, and the tie would then go to the even neighbour, 1.0f.
    EXPECT_EQ(value, std::nextafter(1.0f, 2.0f));
    ASSERT_EQ(SingleFromText("1e-50", kTinyToZero).Into(value).Reason(), "");
    EXPECT_EQ(value, 0.0f);
}

TEST(ShortestText, ReadsBackToTheSameValue) {
    EXPECT_EQ(ShortestText(0.01f), "0.01");
    EXPECT_EQ(ShortestText(0.01), "0.01");
    // Widening 0.01f keeps its single-precision error, and the double needs these 16 digits to
    // read back, so the argument's type decides the text.
    EXPECT_EQ(ShortestText(static_cast<double>(0.01f)), "0.009999999776482582");
    EXPECT_EQ(ShortestText(-0.0f), "-0");
    EXPECT_EQ(InRange(1.5f, 0.0f, 1.0f).Reason(), "is outside 0 to 1");
}

// The fixed and general forms stand in for the C library's "%.Nf" and
// "%.Ng" in its default locale, which every message used before: the same
// text for the values messages show, halves and the ends of the range
// included, and for every precision they are shown at.
TEST(FixedAndGeneralText, AreTheCLibrarysFormsWithAPeriod) {
    // 0.25 and 2.25 are exact ties at one decimal, while 9.95 is stored slightly below its written
    // value and so gives 9.9, not 10.0.
    const double values[] = {0,
                             -0.0,
                             0.05,
                             0.25,
                             2.25,
                             2.35,
                             9.95,
                             1.3,
                             2.5e-3,
                             1e-300,
                             123.5,
                             1.5e300,
                             -7.125,
                             1 << 30,
                             1e21,
                             std::numeric_limits<double>::max(),
                             std::nextafter(0.0, 1.0)};
    for (const double value : values) {
        for (int precision = 0; precision <= 3; ++precision) {
            // The largest double has 309 digits before the point, so 400 characters hold it with
            // three decimals.
            std::string fixed(400, '\0');
            // snprintf returns the length without the terminating null, so the resize cuts the
            // string to the text alone.
            fixed.resize(std::snprintf(fixed.data(), fixed.size(), "%.*f", precision, value));
            EXPECT_EQ(FixedText(value, precision), fixed) << value << " at " << precision;
            char general[64];
            // The C library treats precision 0 as 1 in this form, and GeneralText must match that
            // too.
            std::snprintf(general, sizeof general, "%.*g", precision, value);
            EXPECT_EQ(GeneralText(value, precision), general) << value << " at " << precision;
        }
    }
    // The second argument is a minimum count of digits that leaves out the sign: -7 at 3 gives
    // "-007".
    EXPECT_EQ(WholeText(7, 2), "07");
    EXPECT_EQ(WholeText(-7, 3), "-007");
    // The magnitude of this value does not fit in long long, so negating it before writing the
    // digits would overflow.
    EXPECT_EQ(WholeText(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

}  // namespace
}  // namespace velmorin
