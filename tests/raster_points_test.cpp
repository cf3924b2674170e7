// Point and block variants: one-pixel operations, dots, saturating
// neighbourhoods, point lists and sample updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "raster/draw.h"
#include "raster/points.h"
#include "tests/raster_canvas.h"

namespace {

using raster_test::Canvas;
using raster_test::Points;
using raster_test::SameBytes;

// --- One pixel -------------------------------------------------------------

struct PixelCase {
    std::string name;
    std::function<void(raster::RowTable, int, int)> apply;
    // Pixel values before and after the operation. They are ints for easy listing and are narrowed
    // to bytes when stored, so they must lie in 0 to 255.
    int before, after;
    friend void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }
};

class PixelOps : public ::testing::TestWithParam<PixelCase> {};

// The coordinates differ, so a routine that swapped x and y would change (2, 1) instead. The other
// pixels hold 0x11, and the comparison catches a write to any of them.
TEST_P(PixelOps, ChangeOnlyTheirPixel) {
    const PixelCase& c = GetParam();
    Canvas canvas(4, 4, 0x11);
    canvas.At(1, 2) = static_cast<std::uint8_t>(c.before);
    // Copied after the starting value is set, so the two canvases differ at most in the result.
    Canvas want(canvas);
    want.At(1, 2) = static_cast<std::uint8_t>(c.after);
    c.apply(canvas.Rows(), 1, 2);
    EXPECT_TRUE(SameBytes(canvas, want));
}

// Adapts a routine that takes a value to the three-argument form of PixelCase::apply by storing
// the value in the closure. Routines without a value are listed directly.
template <class F>
std::function<void(raster::RowTable, int, int)> With(F f, int value) {
    return [f, value](raster::RowTable t, int x, int y) { f(t, x, y, value); };
}

// Adds 3 modulo 256, so the table has an entry for every byte and wraps at the top: 254 maps to
// 257 - 256 = 1. It lives at namespace scope, so the pointer passed to MapPixel is still valid
// when the case runs.
const std::array<std::uint8_t, 256> kMap = [] {
    std::array<std::uint8_t, 256> m{};
    for (int i = 0; i < 256; ++i)
        m[i] = static_cast<std::uint8_t>(i + 3);
    return m;
}();

// The pairs sit on both sides of each limit. Halving 200 gives 100, above the floor of 50, while
// 60 gives 30 and is raised to 50. Doubling 60 gives 120, under the cap of 150, while 200 gives
// 400 and must become the cap of 250, not the wrapped 144. Negation is modulo 256, so 128 maps to
// itself.
INSTANTIATE_TEST_SUITE_P(
    Raster, PixelOps,
    ::testing::Values(
        PixelCase{"Put_LowByte", With(raster::PutPixel, 0x1FF), 7, 255},
        PixelCase{"Inc_7", raster::IncPixelSat, 7, 8},
        PixelCase{"Inc_255", raster::IncPixelSat, 255, 255},
        PixelCase{"Dec_7", raster::DecPixelSat, 7, 6},
        PixelCase{"Dec_0", raster::DecPixelSat, 0, 0},
        PixelCase{"Add_100_to_200", With(raster::AddPixelSat, 100), 200, 255},
        PixelCase{"Sub_100_from_50", With(raster::SubPixelSat, 100), 50, 0},
        PixelCase{"Xor", With(raster::XorPixel, 0x10F), 0x33, 0x3C},
        PixelCase{"Neg_1", raster::NegPixel, 1, 255}, PixelCase{"Neg_0", raster::NegPixel, 0, 0},
        PixelCase{"Neg_128", raster::NegPixel, 128, 128},
        PixelCase{"Map",
                  [](raster::RowTable t, int x, int y) { raster::MapPixel(t, x, y, kMap.data()); },
                  254, 1},
        PixelCase{"Halve_200_floor_50", With(raster::HalvePixelFloor, 50), 200, 100},
        PixelCase{"Halve_60_floor_50", With(raster::HalvePixelFloor, 50), 60, 50},
        PixelCase{"Double_60_cap_150", With(raster::DoublePixelCap, 150), 60, 120},
        PixelCase{"Double_100_cap_150", With(raster::DoublePixelCap, 150), 100, 150},
        PixelCase{"Double_200_cap_250", With(raster::DoublePixelCap, 250), 200, 250}),
    [](const auto& info) { return info.param.name; });

TEST(GetPixel, ReturnsTheByteAsAnUnsignedValue) {
    Canvas canvas(4, 4, 0);
    canvas.At(3, 2) = 200;
    // A routine that returned the byte through a signed char would give -56 here.
    EXPECT_EQ(raster::GetPixel(canvas.Rows(), 3, 2), 200);
}

// The value operations over every pixel value and every value byte.
TEST(PixelOps, ValueOperationsOverTheWholeByteDomain) {
    // The smallest canvas that has a pixel with y = 1; it is reused for all 65536 pairs because
    // each run sets the pixel first.
    Canvas canvas(1, 2, 0);
    for (int p = 0; p < 256; ++p) {
        for (int v = 0; v < 256; ++v) {
            // The pixel is set to p again for each routine, so no operation sees the result of the
            // one before. The parameter is generic because the routines are passed as they are.
            const auto run = [&](auto routine) {
                canvas.At(0, 1) = static_cast<std::uint8_t>(p);
                routine(canvas.Rows(), 0, 1, v | 0x300);  // upper bytes play no part
                // Widened to int so that a failure prints a number and not a character.
                return int{canvas.At(0, 1)};
            };
            // The expected values are computed in int, where p + v can reach 510 without wrapping,
            // and only then limited.
            ASSERT_EQ(run(raster::AddPixelSat), std::min(p + v, 255)) << p << " + " << v;
            ASSERT_EQ(run(raster::SubPixelSat), std::max(p - v, 0)) << p << " - " << v;
            // The floor also raises pixels that were already below it: p = 10 with v = 50 gives
            // 50, although half of p is 5.
            ASSERT_EQ(run(raster::HalvePixelFloor), std::max(p / 2, v)) << p << " / 2, " << v;
            // The cap applies to the doubled value before narrowing. With v = 0 the result is 0
            // for every p.
            ASSERT_EQ(run(raster::DoublePixelCap), std::min(2 * p, v)) << p << " * 2, " << v;
        }
    }
}

// --- Dots ------------------------------------------------------------------

// A shape drawn as text, its first string the lowest row; '#' marks a pixel.
struct Shape {
    // Given apart from the coordinates passed to the routine, because a shape need not begin at
    // its anchor.
    int left, bottom;  // position of the first character of the first string
    std::vector<std::string> rows;
};

// Characters other than '#' leave the canvas alone, so the gaps in a shape are expected to keep
// the background. String r lands on row bottom + r, which makes the text appear upside down for
// shapes that are not symmetric.
void Paint(Canvas& canvas, const Shape& shape, std::uint8_t colour) {
    for (std::size_t r = 0; r < shape.rows.size(); ++r) {
        for (std::size_t c = 0; c < shape.rows[r].size(); ++c) {
            if (shape.rows[r][c] == '#') {
                canvas.At(shape.left + int(c), shape.bottom + int(r)) = colour;
            }
        }
    }
}

struct DotCase {
    std::string name;
    std::function<void(raster::RowTable, int, int, int)> put;
    // The anchor handed to the routine. The shape carries its own position, which ties down how
    // each routine places its dot.
    int x, y;
    Shape shape;
    friend void PrintTo(const DotCase& c, std::ostream* os) { *os << c.name; }
};

class Dots : public ::testing::TestWithParam<DotCase> {};

TEST_P(Dots, PaintExactlyTheirShape) {
    const DotCase& c = GetParam();
    Canvas canvas(16, 16, 0x11);
    Canvas want(canvas);
    Paint(want, c.shape, 0xC7);
    // Only the low byte 0xC7 may be stored; the upper bits of 0x3C7 must be dropped.
    c.put(canvas.Rows(), c.x, c.y, 0x3C7);
    EXPECT_TRUE(SameBytes(canvas, want));
}

// The anchor is the centre for Cross and Block3: the cross put at (10, 10) starts at (9, 9). For
// the other shapes it is the lowest left corner of the bounding square. Block6 at (10, 10) covers
// 10 to 15 and so ends on the last row and column of the 16 x 16 canvas.
INSTANTIATE_TEST_SUITE_P(
    Raster, Dots,
    ::testing::Values(
        DotCase{"Block2", raster::PutBlock2, 3, 4, {3, 4, {"##", "##"}}},
        DotCase{"Cross_10_10", raster::PutCross, 10, 10, {9, 9, {".#.", "###", ".#."}}},
        DotCase{"Block3", raster::PutBlock3, 1, 1, {0, 0, {"###", "###", "###"}}},
        DotCase{"Block4", raster::PutBlock4, 5, 2, {5, 2, {"####", "####", "####", "####"}}},
        DotCase{"Disc4", raster::PutDisc4, 5, 2, {5, 2, {".##.", "####", "####", ".##."}}},
        DotCase{
            "Disc5", raster::PutDisc5, 7, 9, {7, 9, {".###.", "#####", "#####", "#####", ".###."}}},
        DotCase{"Disc6_at_origin",
                raster::PutDisc6,
                0,
                0,
                {0, 0, {"..##..", ".####.", "######", "######", ".####.", "..##.."}}},
        DotCase{"Block6",
                raster::PutBlock6,
                10,
                10,
                {10, 10, {"######", "######", "######", "######", "######", "######"}}}),
    [](const auto& info) { return info.param.name; });

// --- Saturating neighbourhoods ---------------------------------------------

TEST(AddCrossSat, SaturatesAllFivePixels) {
    Canvas canvas(8, 8, 200);
    Canvas want(canvas);
    // The centre is (3, 4), so the cross begins one pixel to the left and one below. Each of its
    // pixels would be 300 and is held at 255.
    Paint(want, {2, 3, {".#.", "###", ".#."}}, 255);
    raster::AddCrossSat(canvas.Rows(), 3, 4, 100);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST(AddBlock2Sat, AddsToTheFourPixels) {
    Canvas canvas(8, 8, 10);
    Canvas want(canvas);
    // The value 0x105 counts as 5, and 10 + 5 = 15. The block extends right and up from (3, 4).
    Paint(want, {3, 4, {"##", "##"}}, 15);
    raster::AddBlock2Sat(canvas.Rows(), 3, 4, 0x105);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST(AddSplat3Sat, WeighsTheValueAroundItsCentre) {
    // value 201: full 201 at (x + 1, y), half 100, quarter 50.
    Canvas canvas(8, 8, 10);
    Canvas want(canvas);
    const int x = 2, y = 4;
    // Halves and quarters are rounded down: 201 / 2 = 100 and 201 / 4 = 50. On a background of 10
    // the largest sum is 211, so no addition saturates here and every weight can be seen exactly.
    const int weights[3][3] = {{50, 100, 50}, {100, 201, 100}, {50, 100, 50}};  // rows y-1..y+1
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            want.At(x + c, y - 1 + r) = std::uint8_t(10 + weights[r][c]);
    }
    raster::AddSplat3Sat(canvas.Rows(), x, y, 201);
    EXPECT_TRUE(SameBytes(canvas, want));

    // On bright pixels every addition saturates.
    Canvas bright(8, 8, 210);
    Canvas bright_want(bright);
    // Even the smallest weight saturates: 210 + 50 = 260. The block starts at (x, y - 1), since x
    // names the left column and y the middle row.
    Paint(bright_want, {2, 3, {"###", "###", "###"}}, 255);
    raster::AddSplat3Sat(bright.Rows(), x, y, 201);
    EXPECT_TRUE(SameBytes(bright, bright_want));
}

TEST(AddBar4Sat, CoversRowsY1DownToY0OrRowY1Only) {
    Canvas canvas(8, 8, 10);
    Canvas want(canvas);
    Paint(want, {2, 3, {"####", "####", "####"}}, 30);
    // The bar is four columns wide from x = 2 and includes both end rows, 3 and 5.
    raster::AddBar4Sat(canvas.Rows(), 2, 3, 5, 20);
    EXPECT_TRUE(SameBytes(canvas, want));

    Canvas reversed(8, 8, 10);
    Canvas reversed_want(reversed);
    Paint(reversed_want, {2, 3, {"####"}}, 30);
    // With y0 = 5 above y1 = 3 the range is reversed, yet row y1 is still painted once: the bar is
    // neither empty nor swapped into order.
    raster::AddBar4Sat(reversed.Rows(), 2, 5, 3, 20);
    EXPECT_TRUE(SameBytes(reversed, reversed_want));
}

// --- Point lists -----------------------------------------------------------

// Records one after another, and the references to them in list order.
struct Path {
    // Two passes are needed because push_back can move the records to new storage, so addresses
    // taken while the list still grows could dangle. For the same reason nothing may be added to
    // records later, and a copied Path would have refs into the original.
    explicit Path(const Points& points) {
        for (auto [x, y] : points)
            records.push_back({x, y});
        // Bound by reference, because the address of a loop copy would be useless after the
        // iteration.
        for (const auto& r : records)
            refs.push_back(&r);
    }
    std::vector<raster::PointRecord> records;
    std::vector<const raster::PointRecord*> refs;
    int count() const { return static_cast<int>(refs.size()); }
};

TEST(PlotTrace, PlotsOneColumnPerRowEntry) {
    Canvas canvas(16, 8, 0);
    Canvas want(canvas);
    want.At(10, 5) = want.At(11, 6) = want.At(12, 6) = 4;
    // Each entry is the row of one column, counted from the start column 10: entry 0 gives (10,
    // 5), entries 1 and 2 give (11, 6) and (12, 6). Points are not joined by lines.
    const std::int32_t rows[] = {5, 6, 6};
    raster::PlotTrace(canvas.Rows(), rows, 10, 3, 0x204);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST(PlotPoints, PaintsEveryReferencedPoint) {
    Canvas canvas(8, 8, 0);
    Canvas want(canvas);
    want.At(1, 2) = want.At(5, 6) = want.At(0, 7) = 8;
    const Path path({{1, 2}, {5, 6}, {0, 7}});
    raster::PlotPoints(canvas.Rows(), path.refs.data(), path.count(), 0x108);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST(PlotPointsColoured, GoesFromTheLastReferenceToTheFirst) {
    // The first and last records share (2, 3) but differ in colour, so the colour left on that
    // pixel shows the direction in which the list was walked. 0x111 also checks that only the low
    // byte 0x11 is stored.
    const raster::ColouredPointRecord first{2, 3, 0x111}, other{4, 4, 22}, last{2, 3, 33};
    const raster::ColouredPointRecord* refs[] = {&first, &other, &last};
    Canvas canvas(8, 8, 0);
    Canvas want(canvas);
    want.At(2, 3) = 0x11;  // the first reference is written last
    want.At(4, 4) = 22;
    raster::PlotPointsColoured(canvas.Rows(), refs, 3);
    EXPECT_TRUE(SameBytes(canvas, want));
}

struct StyledCase {
    std::string name;
    Points points;
    std::uint16_t pattern, phase;
    // The points that must show the colour; the remaining points of the list must keep the
    // background.
    Points painted;
    // The words the routine must write back, so that a following list can continue the dashes.
    std::uint16_t pattern_after, phase_after;
    int step;  // < 0: PlotPointsStyled, else PlotPointsStyledGaps with this step
    friend void PrintTo(const StyledCase& c, std::ostream* os) { *os << c.name; }
};

class StyledPlots : public ::testing::TestWithParam<StyledCase> {};

TEST_P(StyledPlots, PaintTheDashesAndWriteTheWordsBack) {
    const StyledCase& c = GetParam();
    const Path path(c.points);
    Canvas canvas(12, 12, 0);
    Canvas want(canvas);
    for (auto [x, y] : c.painted)
        want.At(x, y) = 6;
    // Local copies, because the routines change the words through the pointers and the case is
    // const.
    std::uint16_t pattern = c.pattern, phase = c.phase;
    if (c.step < 0) {
        raster::PlotPointsStyled(canvas.Rows(), path.refs.data(), path.count(), 6, &pattern,
                                 &phase);
    } else {
        raster::PlotPointsStyledGaps(canvas.Rows(), path.refs.data(), path.count(), 6, &pattern,
                                     &phase, c.step);
    }
    EXPECT_TRUE(SameBytes(canvas, want));
    EXPECT_EQ(pattern, c.pattern_after);
    EXPECT_EQ(phase, c.phase_after);
}

const Points kStraight4{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
// Its three steps are all diagonal, so the phase grows by 3 x 27146 = 81438 and carries once, on
// the last step: 81438 - 65536 = 15902.
const Points kDiagonal4{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
const Points kStraight10{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0},
                         {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}};

// In Diagonal_000F the carry before the last point skips bit 3, so that point uses bit 4, which is
// clear, and stays unpainted. In Diagonal_0017 the skipped bit 3 is the clear one and bit 4 is
// set, so all four points are painted. Four points and one carry make five rotations: 0x000F
// becomes 0x7800 and 0x0017 becomes 0xB800.
INSTANTIATE_TEST_SUITE_P(
    Raster, StyledPlots,
    ::testing::Values(
        StyledCase{"Straight_5555", kStraight4, 0x5555, 0, {{0, 0}, {2, 0}}, 0x5555, 0, -1},
        StyledCase{
            "Diagonal_000F", kDiagonal4, 0x000F, 0, {{0, 0}, {1, 1}, {2, 2}}, 0x7800, 15902, -1},
        StyledCase{"Diagonal_0017", kDiagonal4, 0x0017, 0, kDiagonal4, 0xB800, 15902, -1},
        // Gaps: the dash bit is used at once, each gap bit waits for a carry
        // of the phase (every fourth point with step 0x4000).
        StyledCase{
            "Gaps_Straight", kStraight10, 0x0005, 0, {{0, 0}, {4, 0}}, 0x5000, 0x8000, 0x4000},
        // With step 0 only the diagonal correction moves the phase; its carry
        // on the third step passes over a gap bit.
        StyledCase{
            "Gaps_Diagonal", kDiagonal4, 0x0003, 0x2000, {{0, 0}, {1, 1}}, 0x6000, 24094, 0}),
    [](const auto& info) { return info.param.name; });

struct LengthCase {
    std::string name;
    Points points;
    // Counts steps and not points, so three points in a straight row give 2.
    int length;
    friend void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }
};

class PolylineLengths : public ::testing::TestWithParam<LengthCase> {};

// The expected figures fit a diagonal weight of about 1.41 and the nearest whole number: two
// diagonals give 2.83 and so 3, four give 5.66 and so 6, and the mixed path with three diagonals
// and two straight steps gives 6.24 and so 6.
TEST_P(PolylineLengths, CountsStepsWithDiagonalsWeighted) {
    const Path path(GetParam().points);
    EXPECT_EQ(raster::PolylineLength(path.refs.data(), path.count()), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Raster, PolylineLengths,
    ::testing::Values(LengthCase{"Diagonal3", {{0, 0}, {1, 1}, {2, 2}}, 3},
                      LengthCase{"Straight3", {{0, 0}, {1, 0}, {2, 0}}, 2},
                      LengthCase{"Diagonal5", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, 6},
                      // 0 and 65536 agree in their low 16 bits: not a diagonal
                      LengthCase{"Low16BitsOnly", {{0, 0}, {65536, 1}}, 1},
                      LengthCase{"Mixed", {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {3, 3}, {4, 4}}, 6}),
    [](const auto& info) { return info.param.name; });

// --- Samples ---------------------------------------------------------------

TEST(SampleRoutines, AddSamplesSatFigure) {
    Canvas canvas(16, 2, 250);
    Canvas want(canvas);
    // Sample 2 with offset 0 and index 0 leads to byte 0 + 0 + 1 + 4 x 2 = 9, where 250 + 10
    // saturates to 255.
    want.Block()[9] = 255;
    const std::uint8_t samples[] = {2, 0};
    raster::AddSamplesSat(canvas.Rows(), samples, 0, 1, 10);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST(SampleRoutines, TargetOffsetPlusIndexPlusOnePlusFourTimesTheSample) {
    // Bytes 1, 0, 2, 0, 0, 0 hold the little-endian samples 1, 512, 2, 0, 0.
    // With offset 3 their targets are bytes 8, 2053, 14, 7 and 8 again.
    const std::uint8_t samples[] = {1, 0, 2, 0, 0, 0};
    // The samples overlap, as the two-byte window moves on by one byte each time; five samples
    // therefore need six bytes. Index 1 reads bytes 0 and 2 as 512, and its target is 3 + 1 + 1 +
    // 2048 = 2053.
    const std::size_t once[] = {2053, 14, 7};
    // Index 0 gives 3 + 0 + 1 + 4 = 8, and index 4 with sample 0 gives 3 + 4 + 1 = 8 again.
    const std::size_t twice = 8;
    struct Case {
        const char* name;
        std::function<void(raster::RowTable)> run;
        // Expected values for targets hit once and for the one hit twice. The second hit works on
        // the result of the first: subtracting 60 from 100 gives 40, then 40 - 60 is held at 0.
        std::uint8_t before, after_once, after_twice;
    };
    const Case cases[] = {
        {"Inc", [&](raster::RowTable t) { raster::IncSamplesSat(t, samples, 3, 5); }, 254, 255,
         255},
        {"Dec", [&](raster::RowTable t) { raster::DecSamplesSat(t, samples, 3, 5); }, 1, 0, 0},
        {"Add", [&](raster::RowTable t) { raster::AddSamplesSat(t, samples, 3, 5, 0x105); }, 100,
         105, 110},
        {"Sub", [&](raster::RowTable t) { raster::SubSamplesSat(t, samples, 3, 5, 60); }, 100, 40,
         0},
    };
    for (const Case& c : cases) {
        // 64 x 40 is 2560 bytes, enough to contain the farthest target, 2053.
        Canvas canvas(64, 40, c.before);
        Canvas want(canvas);
        for (std::size_t i : once)
            want.Block()[i] = c.after_once;
        want.Block()[twice] = c.after_twice;
        c.run(canvas.Rows());
        // Not a fatal assertion, so the remaining operations are still checked when one fails.
        EXPECT_TRUE(SameBytes(canvas, want)) << c.name;
    }
}

}  // namespace
