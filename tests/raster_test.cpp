// Drawing primitives: ClearRows, DrawLine, PutBlock6.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "raster/draw.h"
#include "tests/raster_canvas.h"

namespace {

using raster_test::Canvas;
using raster_test::Points;
using raster_test::SameBytes;

TEST(ClearRows, ZeroesAWholeBitmapAndNothingElse) {
    Canvas canvas(400, 400, 0x5A);
    // Built separately and filled with 0, since the whole block is 160000 bytes, a multiple of the
    // 8-byte unit, and no tail is left over.
    Canvas want(400, 400, 0);
    raster::ClearRows(canvas.Rows(), 400);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST(ClearRows, LeavesTheBytesAfterTheLastWholeUnit) {
    Canvas canvas(5, 4, 0x5A);  // stride 5 x 4 rows = 20 bytes: two whole units
    Canvas want(canvas);
    // Two units of 8 bytes cover bytes 0 to 15. The last four of the 20 bytes must keep 0x5A, so
    // the clearing neither rounds up nor handles the tail byte by byte.
    for (int i = 0; i < 16; ++i)
        want.Block()[i] = 0;
    raster::ClearRows(canvas.Rows(), 4);
    EXPECT_TRUE(SameBytes(canvas, want));
}

struct LineCase {
    std::string name;
    int x0, y0, x1, y1;
    // The start is listed and the end is not, so a line whose ends coincide has no pixels.
    // Direction matters: from (0, 0) to (4, 1) the pixel at x = 2 has y = 1, but from (4, 1) to
    // (0, 0) it has y = 0, because an offset of exactly one half rounds away from the start.
    Points pixels;  // in walk order
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class DrawLineCases : public ::testing::TestWithParam<LineCase> {};

// Two checks complement each other. The canvas shows which pixels DrawLine wrote but not their
// order, as they share one colour. The second check compares the listed sequence with
// ReferenceWalk, on which the random tests depend.
TEST_P(DrawLineCases, WritesExactlyTheWalkedPixels) {
    const LineCase& c = GetParam();
    Canvas canvas(20, 20, 0);
    Canvas want(canvas);
    for (auto [x, y] : c.pixels)
        want.At(x, y) = 9;
    raster::DrawLine(canvas.Rows(), c.x0, c.y0, c.x1, c.y1, 9);
    EXPECT_TRUE(SameBytes(canvas, want));

    // The closed-form walk of the tests agrees, order included.
    const auto walk = raster_test::ReferenceWalk(c.x0, c.y0, c.x1, c.y1);
    // Only the coordinates are copied out, so that the walk can be compared with the listed pixels
    // as a sequence, order included.
    Points ref;
    for (const auto& p : walk)
        ref.emplace_back(p.x, p.y);
    EXPECT_EQ(ref, c.pixels);
}

// Sloped lines with extents 5 and 2 in all eight directions from (8, 8); the
// minor offsets are 0, 0, 1, 1, 2 (slope 26214).
INSTANTIATE_TEST_SUITE_P(
    Raster, DrawLineCases,
    ::testing::Values(
        LineCase{"Figure_0_0_to_4_1", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        LineCase{"Figure_4_0_to_0_1", 4, 0, 0, 1, {{4, 0}, {3, 0}, {2, 1}, {1, 1}}},
        LineCase{"Figure_0_0_to_1_4", 0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        LineCase{"Reverse_4_1_to_0_0", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}}},
        LineCase{"Up", 0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}}},
        LineCase{"Down", 0, 3, 0, 0, {{0, 3}, {0, 2}, {0, 1}}},
        LineCase{"Right", 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        LineCase{"Left", 3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
        LineCase{"Diagonal_UpRight", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        LineCase{"Diagonal_UpLeft", 8, 8, 5, 11, {{8, 8}, {7, 9}, {6, 10}}},
        LineCase{"Diagonal_DownRight", 8, 8, 11, 5, {{8, 8}, {9, 7}, {10, 6}}},
        LineCase{"Diagonal_DownLeft", 8, 8, 5, 5, {{8, 8}, {7, 7}, {6, 6}}},
        LineCase{"Point", 5, 5, 5, 5, {}},
        LineCase{"XMajor_RightUp", 8, 8, 13, 10, {{8, 8}, {9, 8}, {10, 9}, {11, 9}, {12, 10}}},
        LineCase{"XMajor_LeftUp", 8, 8, 3, 10, {{8, 8}, {7, 8}, {6, 9}, {5, 9}, {4, 10}}},
        LineCase{"XMajor_RightDown", 8, 8, 13, 6, {{8, 8}, {9, 8}, {10, 7}, {11, 7}, {12, 6}}},
        LineCase{"XMajor_LeftDown", 8, 8, 3, 6, {{8, 8}, {7, 8}, {6, 7}, {5, 7}, {4, 6}}},
        LineCase{"YMajor_UpRight", 8, 8, 10, 13, {{8, 8}, {8, 9}, {9, 10}, {9, 11}, {10, 12}}},
        LineCase{"YMajor_UpLeft", 8, 8, 6, 13, {{8, 8}, {8, 9}, {7, 10}, {7, 11}, {6, 12}}},
        LineCase{"YMajor_DownRight", 8, 8, 10, 3, {{8, 8}, {8, 7}, {9, 6}, {9, 5}, {10, 4}}},
        LineCase{"YMajor_DownLeft", 8, 8, 6, 3, {{8, 8}, {8, 7}, {7, 6}, {7, 5}, {6, 4}}}),
    [](const auto& info) { return info.param.name; });

TEST(DrawLine, WritesTheLowByteOfTheColour) {
    Canvas canvas(8, 8, 0);
    // 356 is 256 + 100, so 100 must be stored. The pixels are x = 1 to 3, and the checks look at
    // the first and the last of them.
    raster::DrawLine(canvas.Rows(), 1, 1, 4, 1, 356);
    EXPECT_EQ(canvas.At(1, 1), 100);
    EXPECT_EQ(canvas.At(3, 1), 100);
}

// Random lines of every direction and length up to the picture's size, against
// the closed-form walk.
TEST(DrawLine, MatchesTheReferenceWalkOnRandomLines) {
    constexpr int kSize = 300;
    // The fixed seed makes the generator repeat its sequence, so a failing line comes back on the
    // next run with the same library.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> coord(0, kSize - 1);
    Canvas canvas(kSize, kSize, 0);
    Canvas want(canvas);
    for (int i = 0; i < 2000; ++i) {
        const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        // Runs from 1 to 255 and never equals the background 0, so a missing pixel on untouched
        // ground is noticed. Consecutive lines have different colours, so a crossing shows the
        // later line.
        const auto colour = static_cast<std::uint8_t>(i % 255 + 1);
        for (const auto& p : raster_test::ReferenceWalk(x0, y0, x1, y1)) {
            want.At(p.x, p.y) = colour;
        }
        raster::DrawLine(canvas.Rows(), x0, y0, x1, y1, colour);
        // The canvases keep all earlier lines, so stopping at the first difference points to the
        // line that caused it.
        ASSERT_TRUE(SameBytes(canvas, want))
            << "line (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
    }
}

struct BlockCase {
    std::string name;
    // The lowest left corner of the square and the colour as passed, which may have bits above the
    // low byte.
    int x, y, colour;
    friend void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }
};

class PutBlock6Cases : public ::testing::TestWithParam<BlockCase> {};

// The expected fill is a literal 7, so each case must use a colour whose low byte is 7, as 0x307
// does. The background of 1 differs from both 0 and 7, so stray writes of either are seen.
TEST_P(PutBlock6Cases, FillsTheSquareAndNothingElse) {
    const BlockCase& c = GetParam();
    Canvas canvas(64, 64, 1);
    Canvas want(canvas);
    for (int y = c.y; y < c.y + 6; ++y) {
        for (int x = c.x; x < c.x + 6; ++x)
            want.At(x, y) = 7;
    }
    raster::PutBlock6(canvas.Rows(), c.x, c.y, c.colour);
    EXPECT_TRUE(SameBytes(canvas, want));
}

// The square at (58, 58) covers 58 to 63 and so touches the last row and column of the 64 x 64
// canvas; a larger coordinate would leave it.
INSTANTIATE_TEST_SUITE_P(Raster, PutBlock6Cases,
                         ::testing::Values(BlockCase{"At50_50", 50, 50, 7},
                                           BlockCase{"Corner", 0, 0, 7},
                                           BlockCase{"TopRightCorner", 58, 58, 7},
                                           BlockCase{"LowByteOnly", 13, 21, 0x307}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
