#include "exact/analysis.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

// Table cell showing grid cell (i, j).
const std::string& GridText(const Analysis& run, int i, int j) {
    return run.table.At(j + 1, i + 1);
}

TEST(MediaField, IsTheSingleNearestTheHundredthsOfTheDistanceFromTheBottom) {
    EXPECT_EQ(MediaFieldFromPosition(0), 1.0f);
    EXPECT_EQ(MediaFieldFromPosition(50), 0.5f);
    EXPECT_EQ(MediaFieldFromPosition(100), 0.0f);
    EXPECT_EQ(static_cast<double>(MediaFieldFromPosition(1)), 0.9900000095367432);
    EXPECT_EQ(static_cast<double>(MediaFieldFromPosition(99)), 0.009999999776482582);
    for (int p = kMinPosition; p <= kMaxPosition; ++p) {
        // The single nearest (100 - p) / 100, computed in double as reference.
        EXPECT_EQ(MediaFieldFromPosition(p), static_cast<float>((100 - p) / 100.0))
            << "position " << p;
    }
}

TEST(Analysis, AtTheBottomTheFieldIsZeroAndTheInteriorStillLeansTowardTheBias) {
    const Analysis run = RunAnalysis(100);
    EXPECT_EQ(run.resistance_text, "2.01789220967");
    EXPECT_EQ(GridText(run, 1, 1), "0.0514811351895332");
    EXPECT_EQ(GridText(run, 7, 15), "0.560770988464355");
    EXPECT_EQ(run.grid.At(14, 30), run.grid.At(1, 1));
    for (int j = 0; j < SensorGrid::kCols; ++j)
        EXPECT_EQ(GridText(run, 0, j), "0") << "cell (0, " << j << ")";
}

TEST(Analysis, AtTheTopTheFieldIsOne) {
    const Analysis run = RunAnalysis(0);
    EXPECT_EQ(run.resistance_text, "2.01375879225215");
    EXPECT_EQ(GridText(run, 1, 1), "0.52479487657547");
    EXPECT_EQ(GridText(run, 7, 15), "0.789279878139496");
    for (int j = 1; j <= 30; ++j)
        EXPECT_EQ(GridText(run, 0, j), "1") << "cell (0, " << j << ")";
}

TEST(Analysis, FieldRowShowsTheSingleValueItself) {
    for (const auto& [position, text] :
         {std::pair{1, "0.990000009536743"}, std::pair{99, "0.00999999977648258"}}) {
        const Analysis run = RunAnalysis(position);
        for (int j = 1; j <= 30; ++j)
            EXPECT_EQ(GridText(run, 0, j), text)
                << "position " << position << ", cell (0, " << j << ")";
    }
}

class EveryPosition : public ::testing::TestWithParam<int> {};

TEST_P(EveryPosition, BoundaryHeadersAndRangesHold) {
    const Analysis run = RunAnalysis(GetParam());
    for (int i = 0; i < SensorGrid::kRows; ++i) {
        EXPECT_EQ(GridText(run, i, 0), "0") << "cell (" << i << ", 0)";
        EXPECT_EQ(GridText(run, i, 31), "0") << "cell (" << i << ", 31)";
        EXPECT_EQ(run.table.At(0, i + 1), std::to_string(i)) << "header of row " << i;
    }
    for (int j = 0; j < SensorGrid::kCols; ++j) {
        EXPECT_EQ(GridText(run, 15, j), "0") << "cell (15, " << j << ")";
        EXPECT_EQ(run.table.At(j + 1, 0), std::to_string(j)) << "header of column " << j;
    }
    EXPECT_TRUE(run.table.At(0, 0).empty());
    for (int i = 1; i <= 14; ++i) {
        for (int j = 1; j <= 30; ++j) {
            const float theta = run.grid.At(i, j);
            EXPECT_GE(theta, 0.01f) << "cell (" << i << ", " << j << ")";
            EXPECT_LE(theta, 1.0f) << "cell (" << i << ", " << j << ")";
        }
    }
    EXPECT_GT(run.resistance, 2.0058);
    EXPECT_LT(run.resistance, 2.02);
}

TEST_P(EveryPosition, TwoRunsGiveIdenticalTexts) {
    const Analysis first = RunAnalysis(GetParam());
    const Analysis second = RunAnalysis(GetParam());
    EXPECT_EQ(first.resistance_text, second.resistance_text);
    EXPECT_EQ(first.table.cell, second.table.cell);
}

INSTANTIATE_TEST_SUITE_P(Positions, EveryPosition, ::testing::Values(0, 1, 37, 50, 99, 100));

TEST(Analysis, ResetTextsAreHeadersAndZeros) {
    const TableTexts& reset = ResetTableTexts();
    EXPECT_TRUE(reset.At(0, 0).empty());
    EXPECT_EQ(reset.At(0, 16), "15");
    EXPECT_EQ(reset.At(32, 0), "31");
    EXPECT_EQ(reset.At(5, 5), "0");
}

TEST(Analysis, SeparatorReachesEveryFloatText) {
    const Analysis run = RunAnalysis(0, ",");
    EXPECT_EQ(run.resistance_text, "2,01375879225215");
    EXPECT_EQ(GridText(run, 1, 1), "0,52479487657547");
    EXPECT_EQ(run.table.At(0, 3), "2");
}

}  // namespace
}  // namespace velmorin
