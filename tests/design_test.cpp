#include "exact/design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "design/sensor_design.h"
#include "exact/run.h"

namespace velmorin {
namespace {

// Reads `text` as the parameter named `name` into `design`: "" or the
// reason, `design` unchanged when refused.
std::string SetParameter(DesignCase& design, std::string_view name, std::string_view text) {
    DesignReader reader;
    const Checked<void> read = reader.Set(FindDesignParameter(name)->key, text);
    if (!read.ok()) return read.Reason();
    const SensorDesign set = reader.Design(OptionName).Value();
    design = {set.exact, set.points};
    return {};
}

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The decimal text of position p's field, (100 - p) / 100: "1", "0.37", "0".
std::string FieldText(int position) {
    const int hundredths = 100 - position;
    if (hundredths == 100) return "1";
    if (hundredths == 0) return "0";
    std::string text = "0.";
    text += static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) text += static_cast<char>('0' + hundredths % 10);
    return text;
}

TEST(FieldFromDecimal, EveryPositionsFieldIsItsDecimalRoundedOnce) {
    for (int p = kMinPosition; p <= kMaxPosition; ++p) {
        float field = -1;
        ASSERT_EQ(FieldFromDecimal(FieldText(p)).Into(field).Reason(), "") << FieldText(p);
        EXPECT_EQ(Bits(field), Bits(MediaFieldFromPosition(p))) << p << " " << FieldText(p);
    }
}

TEST(FieldFromDecimal, OtherSpellingsOfTheSameDecimalAgree) {
    for (const char* text : {"0.37", "0.370", ".37", "+0.37", "3.7e-1", "37E-2"}) {
        float field = -1;
        ASSERT_EQ(FieldFromDecimal(text).Into(field).Reason(), "") << text;
        EXPECT_EQ(Bits(field), Bits(MediaFieldFromPosition(63))) << text;
    }
    float field = -1;
    ASSERT_EQ(FieldFromDecimal("-0").Into(field).Reason(), "");
    EXPECT_EQ(Bits(field), Bits(0.0f));  // +0, so row 0 holds the same zero as position 100
}

struct BadField {
    const char* text;
    const char* reason;
};

class FieldRejects : public ::testing::TestWithParam<BadField> {};

TEST_P(FieldRejects, WithItsReason) {
    float field = 0.25f;
    EXPECT_EQ(FieldFromDecimal(GetParam().text).Into(field).Reason(), GetParam().reason);
    EXPECT_EQ(field, 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Texts, FieldRejects,
                         ::testing::Values(BadField{"1.5", "is outside 0 to 1"},
                                           BadField{"-0.1", "is outside 0 to 1"},
                                           BadField{"1.0001", "is outside 0 to 1"},
                                           BadField{"", "is not a decimal number"},
                                           BadField{"0,5", "is not a decimal number"},
                                           BadField{"nan", "is not a decimal number"},
                                           BadField{"inf", "is not a decimal number"},
                                           BadField{"0x1p-1", "is not a decimal number"},
                                           BadField{" 0.5", "is not a decimal number"},
                                           BadField{"0.5\x1b[2J", "is not a decimal number"},
                                           BadField{"1e", "is not a decimal number"},
                                           BadField{".", "is not a decimal number"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

struct ParameterCase {
    const char* name;
    const char* text;
    const char* reason;  // "" when accepted
};

class Parameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(Parameters, AcceptOnlyTheirValidForm) {
    const ParameterCase& c = GetParam();
    ASSERT_NE(FindDesignParameter(c.name), nullptr);
    DesignCase design;
    EXPECT_EQ(SetParameter(design, c.name, c.text), c.reason);
    if (*c.reason != '\0') {
        EXPECT_EQ(design, DesignCase{});  // a rejected text changes nothing
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Parameters,
    ::testing::Values(
        ParameterCase{"bias", "-2.5", ""}, ParameterCase{"bias", "1e38", ""},
        ParameterCase{"bias", "1e39", "is outside the range of single precision"},
        ParameterCase{"bias", "one", "is not a decimal number"}, ParameterCase{"rate", "0", ""},
        ParameterCase{"rate", "1", ""}, ParameterCase{"rate", "1.5", "is outside 0 to 1"},
        ParameterCase{"rate", "-0.01", "is outside 0 to 1"}, ParameterCase{"sweeps", "1", ""},
        ParameterCase{"sweeps", "2147483647", ""}, ParameterCase{"sweeps", "400", "is not odd"},
        ParameterCase{"sweeps", "0", "is outside 1 to 2147483647"},
        ParameterCase{"sweeps", "2147483649", "is outside 1 to 2147483647"},
        ParameterCase{"sweeps", "4e2", "is not a whole number"},
        ParameterCase{"sweeps", "-3", "is outside 1 to 2147483647"}, ParameterCase{"rows", "3", ""},
        ParameterCase{"rows", "+4096", ""}, ParameterCase{"rows", "2", "is outside 3 to 4096"},
        ParameterCase{"cols", "4097", "is outside 3 to 4096"},
        ParameterCase{"cols", "32.0", "is not a whole number"}, ParameterCase{"base", "0.5", ""},
        ParameterCase{"base", "0", "is not above 0"}, ParameterCase{"base", "-1", "is not above 0"},
        ParameterCase{"amr", "-0.5", ""}, ParameterCase{"points", "2", ""},
        ParameterCase{"points", "10001", ""}, ParameterCase{"points", "1", "is outside 2 to 10001"},
        ParameterCase{"points", "", "is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name) + std::to_string(info.index); });

TEST(Parameters, ParsedValuesAreTheTextsRoundedOnce) {
    DesignCase design;
    ASSERT_EQ(SetParameter(design, "rate", "0.01"), "");
    ASSERT_EQ(SetParameter(design, "amr", "0.01"), "");
    EXPECT_EQ(design, DesignCase{});  // the window's single-precision 0.01
    ASSERT_EQ(SetParameter(design, "bias", "-0"), "");
    EXPECT_EQ(Bits(design.design.bias), Bits(0.0f));
    EXPECT_EQ(FindDesignParameter("field"), nullptr);
}

TEST(CheckDesign, EveryResistivityMustBePositive) {
    Design design;
    EXPECT_EQ(CheckDesign(design).Reason(), "");
    design.amr = -0.5f;
    EXPECT_EQ(CheckDesign(design).Reason(), "");
    design.amr = -1.0f;
    EXPECT_EQ(CheckDesign(design).Reason(), "base + amr is 1 + -1, not above 0");
}

// A 3 x 3 grid has one interior cell, whose neighbours are all boundary: every
// sweep gives it h - (h - bias) * rate with h = field / 4.
TEST(RelaxDesign, SingleCellFollowsTheSweepByHand) {
    Design design;
    design.rows = 3;
    design.cols = 3;
    design.sweeps = 1;
    design.bias = 0.5f;
    design.rate = 0.25f;
    const Relaxed once = RelaxDesign(design, 1.0f);
    // h = 0.25, new = 0.25 - (0.25 - 0.5) * 0.25 = 0.3125, exact in single.
    EXPECT_EQ(once.grid.At(1, 1), 0.3125f);
    EXPECT_EQ(once.grid.At(0, 1), 1.0f);
    EXPECT_EQ(once.grid.At(0, 0), 0.0f);
    EXPECT_EQ(once.grid.At(0, 2), 0.0f);
    EXPECT_EQ(once.last_change, 0.3125);  // from the zero it started at

    design.sweeps = 3;
    const Relaxed thrice = RelaxDesign(design, 1.0f);
    EXPECT_EQ(thrice.grid.At(1, 1), 0.3125f);
    EXPECT_EQ(thrice.last_change, 0.0);  // sweeps 2 and 3 write the same value
}

TEST(RelaxDesign, OtherShapesKeepTheBoundaryAndReportTheirLastChange) {
    Design design;
    design.rows = 5;
    design.cols = 7;
    design.sweeps = 5;
    const Relaxed run = RelaxDesign(design, 0.75f);
    ASSERT_EQ(run.grid.rows, 5);
    ASSERT_EQ(run.grid.cols, 7);
    for (int j = 0; j < 7; ++j) {
        EXPECT_EQ(run.grid.At(0, j), (j == 0 || j == 6) ? 0.0f : 0.75f) << j;
        EXPECT_EQ(run.grid.At(4, j), 0.0f) << j;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(run.grid.At(i, 0), 0.0f) << i;
        EXPECT_EQ(run.grid.At(i, 6), 0.0f) << i;
    }
    // Five sweeps have not settled. The schedule leaves sweep 4 in grid A:
    // the change is measured between it and sweep 5.
    SensorGrid a(5, 7);
    SensorGrid b(5, 7);
    SetBoundary(a, 0.75f);
    SetBoundary(b, 0.75f);
    RelaxSchedule(a, b, 5, design.bias, design.rate);
    double largest = 0;
    for (int i = 1; i < 4; ++i) {
        for (int j = 1; j < 6; ++j)
            largest = std::max(largest, std::abs(double{b.At(i, j)} - double{a.At(i, j)}));
    }
    EXPECT_GT(run.last_change, 1e-3);
    EXPECT_EQ(run.last_change, largest);
}

}  // namespace
}  // namespace velmorin
