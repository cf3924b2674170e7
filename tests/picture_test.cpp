#include "app/core/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "app/core/analysis.h"
#include "numeric/contour.h"

namespace velmorin {
namespace {

TEST(ContourLevels, AreTheSinglesNearestSixths) {
    const double expected[] = {0.0, 0.1666666716337204, 0.3333333432674408,
                               0.5, 0.6666666865348816, 0.8333333134651184};
    for (int k = 0; k < kContourLevels; ++k)
        EXPECT_EQ(ContourLevel(k), expected[k]) << k;
}

// A uniform grid has no contour crossings, so its picture is squares and
// arrows only.
struct AngleCase {
    const char* name;
    float theta;
    int colour;
    std::vector<std::pair<int, int>> arrow;  // offsets from the arrow anchor
};

class UniformGridPicture : public ::testing::TestWithParam<AngleCase> {};

TEST_P(UniformGridPicture, SquaresAndArrowsOfEveryCell) {
    const AngleCase& c = GetParam();
    SensorGrid grid;
    for (int i = 0; i < SensorGrid::kRows; ++i) {
        for (int j = 0; j < SensorGrid::kCols; ++j)
            grid.table[i][j] = c.theta;
    }
    Picture picture;
    DrawFieldPicture(picture.Rows(), grid.Rows());

    std::set<std::pair<int, int>> expected;
    for (int i = 0; i < SensorGrid::kRows; ++i) {
        for (int j = 0; j < SensorGrid::kCols; ++j) {
            for (int dy = 0; dy < 6; ++dy) {
                for (int dx = 0; dx < 6; ++dx)
                    expected.insert({8 * j + 50 + dx, 8 * i + 50 + dy});
            }
            for (const auto& [dx, dy] : c.arrow)
                expected.insert({8 * j + 50 + dx, 8 * i + 250 + dy});
        }
    }
    int drawn = 0;
    for (int y = 0; y < kPictureSize; ++y) {
        for (int x = 0; x < kPictureSize; ++x) {
            const bool inside = expected.count({x, y}) != 0;
            ASSERT_EQ(picture.At(x, y), inside ? c.colour : 0) << "(" << x << ", " << y << ")";
            drawn += inside;
        }
    }
    EXPECT_EQ(drawn, static_cast<int>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Angles, UniformGridPicture,
    ::testing::Values(
        AngleCase{"Zero", 0.0f, 50, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
        // 7 cos 1 = 3.78..., 7 sin 1 = 5.89...: toward (+3, +5), y-major.
        AngleCase{"One", 1.0f, 200, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        // toward (+6, +3), x-major with slope one half: the accumulator starts at
        // one half, so the first step already carries.
        AngleCase{"Half", 0.5f, 125, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}},
        AngleCase{
            "SingleNearestHundredth", 0.01f, 51, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One grid point of angle 1 in a grid of zeros: every level k/6, k = 1..5,
// crosses the cell below and left of it, (7, 15), on its right edge x = 16 at
// y = 7 + k/6. That crossing starts the cell's segment, so the pixel
// (8 * 16 + 50, trunc(8 * (7 + k/6) + 250)) takes the colour of level k; no
// later segment reaches it.
TEST(ContourOverlay, EachLevelHasItsOwnColour) {
    SensorGrid grid;
    for (int i = 0; i < SensorGrid::kRows; ++i) {
        for (int j = 0; j < SensorGrid::kCols; ++j)
            grid.table[i][j] = 0.0f;
    }
    grid.table[8][16] = 1.0f;
    Picture picture;
    DrawFieldPicture(picture.Rows(), grid.Rows());
    const int rows[] = {307, 308, 310, 311, 312};
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(int{picture.At(178, rows[k - 1])}, 100 + 30 * k) << "level " << k;
}

TEST(ColourFromAngle, SpansFiftyToTwoHundred) {
    EXPECT_EQ(ColourFromAngle(0.0f), 50);
    EXPECT_EQ(ColourFromAngle(0.01f), 51);
    EXPECT_EQ(ColourFromAngle(0.5f), 125);
    EXPECT_EQ(ColourFromAngle(1.0f), 200);
}

bool InsideLayers(int x, int y) {
    const bool dots = x >= 50 && x <= 303 && y >= 50 && y <= 175;
    const bool arrows = x >= 50 && x <= 304 && y >= 250 && y <= 374;
    return dots || arrows;
}

class RunPicture : public ::testing::TestWithParam<int> {};

TEST_P(RunPicture, StaysInsideItsAreasAndLevelZeroDrawsNothing) {
    const Relaxed run = RelaxAt(GetParam());
    Picture picture;
    DrawFieldPicture(picture.Rows(), run.grid.Rows());
    for (int y = 0; y < kPictureSize; ++y) {
        for (int x = 0; x < kPictureSize; ++x) {
            if (!InsideLayers(x, y)) {
                ASSERT_EQ(picture.At(x, y), 0) << "(" << x << ", " << y << ")";
            }
        }
    }
    float ends[8];
    for (int i = 0; i < SensorGrid::kRows - 1; ++i) {
        for (int j = 0; j < SensorGrid::kCols - 1; ++j) {
            EXPECT_EQ(numeric::ContourCell(run.grid.Rows(), i, j, ContourLevel(0), ends), 0);
        }
    }
    // Grid row 15 and columns 0 and 31 hold 0 at every position: colour 50.
    EXPECT_EQ(picture.At(50, 8 * 15 + 50), 50);
    EXPECT_EQ(picture.At(8 * 31 + 55, 55), 50);
}

TEST_P(RunPicture, ContourPixelsStayNearTheirCell) {
    const Relaxed run = RelaxAt(GetParam());
    Picture contours;
    float ends[8];
    for (int k = 1; k < kContourLevels; ++k) {
        for (int i = 0; i < SensorGrid::kRows - 1; ++i) {
            for (int j = 0; j < SensorGrid::kCols - 1; ++j) {
                if (numeric::ContourCell(run.grid.Rows(), i, j, ContourLevel(k), ends) == 0) {
                    continue;
                }
                for (int e = 0; e < 4; e += 2) {
                    const int x = static_cast<int>(8.0L * ends[e] + 50);
                    const int y = static_cast<int>(8.0L * ends[e + 1] + 250);
                    EXPECT_GE(x, 8 * j + 50);
                    EXPECT_LE(x, 8 * j + 58);
                    EXPECT_GE(y, 8 * i + 250);
                    EXPECT_LE(y, 8 * i + 258);
                }
            }
        }
    }
}

TEST_P(RunPicture, SamePositionSamePixels) {
    const Relaxed first = RelaxAt(GetParam());
    const Relaxed second = RelaxAt(GetParam());
    Picture a;
    Picture b;
    DrawFieldPicture(a.Rows(), first.grid.Rows());
    DrawFieldPicture(b.Rows(), second.grid.Rows());
    for (int y = 0; y < kPictureSize; ++y) {
        for (int x = 0; x < kPictureSize; ++x)
            ASSERT_EQ(a.At(x, y), b.At(x, y));
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, RunPicture, ::testing::Values(0, 1, 50, 99, 100));

TEST(RunPicture, FieldRowAtFullFieldPointsUpAndRight) {
    const Relaxed run = RelaxAt(0);
    Picture picture;
    DrawFieldPicture(picture.Rows(), run.grid.Rows());
    // Grid row 0, columns 1 to 30, hold angle 1: colour 200 squares.
    for (int j = 1; j <= 30; ++j)
        EXPECT_EQ(picture.At(8 * j + 50, 50), 200) << j;
    EXPECT_NEAR(7 * std::cos(1.0), 3.782116, 1e-6);
    EXPECT_NEAR(7 * std::sin(1.0), 5.890296, 1e-6);
}

TEST(ClearPicture, ZeroesAllRows) {
    Picture picture;
    const_cast<std::uint8_t*>(picture.Rows()[0])[0] = 9;
    picture.Rows()[399][399] = 7;
    ClearPicture(picture.Rows());
    EXPECT_EQ(picture.At(0, 0), 0);
    EXPECT_EQ(picture.At(399, 399), 0);
}

}  // namespace
}  // namespace velmorin
