// Line variants: the per-pixel operations, the 2 x 2 brush and the styled
// line, each against the closed-form walk of raster_canvas.h.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "raster/lines.h"
#include "tests/raster_canvas.h"

namespace {

using raster_test::Canvas;
using raster_test::ReferenceWalk;
using raster_test::SameBytes;

using LineRoutine = std::function<void(raster::RowTable, int, int, int, int)>;

// Pairs a routine with its expected effect on one byte. The random-line test calls on_pixel once
// per visit of the reference walk, so a pixel crossed by two lines must receive the operation
// twice.
struct VariantCase {
    std::string name;
    LineRoutine draw;
    std::function<std::uint8_t(std::uint8_t)> on_pixel;  // the expected operation
    // googletest finds this by argument-dependent lookup, so a failure shows the case name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }
};

// Takes an int so that the sum or difference is still exact when it is clamped: 200 + 100 arrives
// as 300 and gives 255, 100 - 200 arrives as -100 and gives 0. A byte parameter would have wrapped
// before the test.
std::uint8_t Sat(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The expected result wraps and does not saturate: p is promoted to int, and narrowing 255 + 1 =
// 256 gives 0.
VariantCase Inc() {
    return {"Inc", raster::DrawLineInc, [](std::uint8_t p) { return std::uint8_t(p + 1); }};
}
// Wraps at the other end: 0 - 1 = -1 narrows to 255.
VariantCase Dec() {
    return {"Dec", raster::DrawLineDec, [](std::uint8_t p) { return std::uint8_t(p - 1); }};
}
VariantCase Xor(int value) {
    return {"Xor" + std::to_string(value),
            [value](raster::RowTable t, int x0, int y0, int x1, int y1) {
                raster::DrawLineXor(t, x0, y0, x1, y1, value);
            },
            [value](std::uint8_t p) { return std::uint8_t(p ^ (value & 0xFF)); }};
}
VariantCase AddSat(int value) {
    // The name holds the value in decimal, so 200 and 0x1C8 give "AddSat200" and "AddSat456". Both
    // add 200, because only the low byte counts, yet their test names stay distinct as googletest
    // requires.
    return {"AddSat" + std::to_string(value),
            [value](raster::RowTable t, int x0, int y0, int x1, int y1) {
                raster::DrawLineAddSat(t, x0, y0, x1, y1, value);
            },
            [value](std::uint8_t p) { return Sat(p + (value & 0xFF)); }};
}
VariantCase SubSat(int value) {
    return {"SubSat" + std::to_string(value),
            [value](raster::RowTable t, int x0, int y0, int x1, int y1) {
                raster::DrawLineSubSat(t, x0, y0, x1, y1, value);
            },
            [value](std::uint8_t p) { return Sat(p - (value & 0xFF)); }};
}

class LineVariants : public ::testing::TestWithParam<VariantCase> {};

// Every background value under the operation, on the pixels of one line.
TEST_P(LineVariants, OperateOnEveryBackgroundValue) {
    const VariantCase& c = GetParam();
    // The counter is an int because a byte could never reach 256 and the loop would not end.
    for (int background = 0; background < 256; ++background) {
        Canvas canvas(8, 4, static_cast<std::uint8_t>(background));
        Canvas want(canvas);
        // The walk of (0, 0) to (4, 1) leaves out its end point. The canvas is 8 wide, so a
        // routine that also wrote (4, 1) would show up in the comparison.
        for (auto [x, y] : raster_test::Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}}) {
            want.At(x, y) = c.on_pixel(want.At(x, y));
        }
        c.draw(canvas.Rows(), 0, 0, 4, 1);
        ASSERT_TRUE(SameBytes(canvas, want)) << "background " << background;
    }
}

// Overlapping random lines accumulate exactly as the reference walk says.
TEST_P(LineVariants, MatchTheReferenceWalkOnRandomLines) {
    const VariantCase& c = GetParam();
    constexpr int kSize = 96;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, kSize - 1);
    // Neither canvas is reset between lines, so every error stays visible and repeated visits add
    // up. Since one operation is repeated throughout, the result depends on how often a pixel is
    // visited, not on the order of the visits.
    Canvas canvas(kSize, kSize, 100);
    Canvas want(canvas);
    for (int i = 0; i < 400; ++i) {
        const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        for (const auto& p : ReferenceWalk(x0, y0, x1, y1)) {
            want.At(p.x, p.y) = c.on_pixel(want.At(p.x, p.y));
        }
        c.draw(canvas.Rows(), x0, y0, x1, y1);
        // Compared after each line, so the message names the first line that went wrong and not
        // just the final state.
        ASSERT_TRUE(SameBytes(canvas, want))
            << "line (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, LineVariants,
                         ::testing::Values(Inc(), Dec(), Xor(0x5A), AddSat(200), AddSat(0x1C8),
                                           AddSat(3), SubSat(200), SubSat(3)),
                         [](const auto& info) { return info.param.name; });

TEST(DrawLineVariants, ValueFiguresAtTheBounds) {
    Canvas canvas(4, 4, 255);
    // Each line in this test has one pixel, its start, because the end is left out. Here 255 + 1
    // wraps to 0.
    raster::DrawLineInc(canvas.Rows(), 0, 0, 1, 0);
    EXPECT_EQ(canvas.At(0, 0), 0);
    canvas.At(1, 1) = 0;
    raster::DrawLineDec(canvas.Rows(), 1, 1, 1, 2);
    EXPECT_EQ(canvas.At(1, 1), 255);
    canvas.At(2, 2) = 100;
    // The low byte of 0x1C8 is 200, and 100 + 200 = 300 saturates to 255.
    raster::DrawLineAddSat(canvas.Rows(), 2, 2, 3, 2, 0x1C8);
    EXPECT_EQ(canvas.At(2, 2), 255);
    canvas.At(3, 3) = 100;
    raster::DrawLineSubSat(canvas.Rows(), 3, 3, 3, 2, 200);
    EXPECT_EQ(canvas.At(3, 3), 0);
}

TEST(DrawLineXor, TouchesEachVertexOfAClosedPolygonOnce) {
    const raster_test::Points polygon{{2, 2}, {17, 5}, {12, 16}, {3, 11}};
    Canvas canvas(20, 20, 0);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const auto [x0, y0] = polygon[i];
        // The modulo joins the last vertex back to the first. Each edge omits its end, which the
        // next edge then draws as its start. A vertex drawn twice would be XORed back to 0.
        const auto [x1, y1] = polygon[(i + 1) % polygon.size()];
        raster::DrawLineXor(canvas.Rows(), x0, y0, x1, y1, 0xFF);
    }
    for (auto [x, y] : polygon)
        EXPECT_EQ(canvas.At(x, y), 0xFF) << x << ", " << y;
}

TEST(DrawLine2x2, PaintsTheBrushAtEveryPixelOfAVerticalRun) {
    Canvas canvas(10, 10, 0);
    Canvas want(canvas);
    // The walk visits y = 5 and y = 4 and omits y = 3. The brush covers the pixel, its right
    // neighbour and the row above both, so rows 4 to 6 are painted in columns 5 and 6.
    for (int y = 4; y <= 6; ++y)
        want.At(5, y) = want.At(6, y) = 3;
    raster::DrawLine2x2(canvas.Rows(), 5, 5, 5, 3, 0x103);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST(DrawLine2x2, MatchesTheReferenceWalkOnRandomLines) {
    constexpr int kSize = 80;
    std::mt19937 rng(11);
    // The brush reaches one pixel beyond x and y, so coordinates stop at 78 to keep it inside the
    // 80 x 80 canvas.
    std::uniform_int_distribution<int> coord(0, kSize - 2);
    Canvas canvas(kSize, kSize, 0);
    Canvas want(canvas);
    for (int i = 0; i < 300; ++i) {
        const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        // Runs from 1 to 250, so no line is drawn in the background value 0, and neighbouring
        // lines differ in colour, which shows which one was drawn last.
        const auto colour = static_cast<std::uint8_t>(i % 250 + 1);
        for (const auto& p : ReferenceWalk(x0, y0, x1, y1)) {
            want.At(p.x, p.y) = want.At(p.x + 1, p.y) = colour;
            want.At(p.x, p.y + 1) = want.At(p.x + 1, p.y + 1) = colour;
        }
        raster::DrawLine2x2(canvas.Rows(), x0, y0, x1, y1, colour);
        ASSERT_TRUE(SameBytes(canvas, want))
            << "line (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
    }
}

TEST(DrawLineStyled, HorizontalDashesAndTheWordsAfterTwentyPixels) {
    Canvas canvas(24, 2, 0);
    Canvas want(canvas);
    for (int x : {0, 1, 2, 3, 16, 17, 18, 19})
        want.At(x, 1) = 9;
    // Bit 0 decides the current pixel, then the word rotates right by one. Four set bits paint
    // pixels 0 to 3, twelve clear bits skip 4 to 15, and the pattern starts again at 16. Twenty
    // rotations equal four places, which turns 0x000F into 0xF000. No step is diagonal, so the
    // phase stays 0.
    std::uint16_t pattern = 0x000F, phase = 0;
    raster::DrawLineStyled(canvas.Rows(), 0, 1, 20, 1, 9, &pattern, &phase);
    EXPECT_TRUE(SameBytes(canvas, want));
    EXPECT_EQ(pattern, 0xF000);
    EXPECT_EQ(phase, 0);
}

TEST(DrawLineStyled, DiagonalOfAHundredPixelsAdvancesTheWordsByItsLength) {
    Canvas canvas(101, 101, 0);
    std::uint16_t pattern = 0x0001, phase = 0;
    raster::DrawLineStyled(canvas.Rows(), 0, 0, 100, 100, 9, &pattern, &phase);
    // 141 rotations in all (100 + 41 extra), 141 mod 16 = 13 places.
    EXPECT_EQ(pattern, std::rotr(std::uint16_t{0x0001}, 141));
    // 100 diagonal steps of 27146 add up to 2714600, which is 41 carries of 65536 and a remainder
    // of 27624.
    EXPECT_EQ(phase, 27624);
}

TEST(DrawLineStyled, LineOfNoPixelsWritesTheWordsBackUnchanged) {
    Canvas canvas(8, 8, 0);
    Canvas want(canvas);
    std::uint16_t pattern = 0x1234, phase = 0x4321;
    raster::DrawLineStyled(canvas.Rows(), 5, 5, 5, 5, 9, &pattern, &phase);
    EXPECT_TRUE(SameBytes(canvas, want));
    EXPECT_EQ(pattern, 0x1234);
    EXPECT_EQ(phase, 0x4321);
}

// A path of random segments drawn with one pair of style words, against a
// plain model: one pattern bit per pixel, plus one per carry of the phase on
// diagonal steps. Pixel order matters here, so this also checks the walk's
// order in every direction.
TEST(DrawLineStyled, MatchesAPlainModelOnRandomPaths) {
    constexpr int kSize = 128;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(0, kSize - 1);
    std::uniform_int_distribution<int> word(0, 0xFFFF);
    for (int path = 0; path < 40; ++path) {
        Canvas canvas(kSize, kSize, 0);
        Canvas want(canvas);
        std::uint16_t pattern = static_cast<std::uint16_t>(word(rng));
        std::uint16_t phase = static_cast<std::uint16_t>(word(rng));
        std::uint16_t model_pattern = pattern;
        // Wider than the 16-bit phase so that a carry can be seen: the sum can reach 65535 + 27146
        // = 92681. That is below 2 x 65536, so one step gives at most one carry.
        std::uint32_t model_phase = phase;
        int x0 = coord(rng), y0 = coord(rng);
        for (int segment = 0; segment < 8; ++segment) {
            const int x1 = coord(rng), y1 = coord(rng);
            for (const auto& p : ReferenceWalk(x0, y0, x1, y1)) {
                // The bit is tested before the rotation. A clear bit leaves the pixel as earlier
                // segments painted it.
                if (model_pattern & 1) want.At(p.x, p.y) = 200;
                model_pattern = std::rotr(model_pattern, 1);
                if (p.diagonal_after) {
                    model_phase += 27146;
                    if (model_phase >= 65536) {
                        model_phase -= 65536;
                        model_pattern = std::rotr(model_pattern, 1);
                    }
                }
            }
            // The routine updates pattern and phase in place, so the next segment continues the
            // dashes where this one stopped. The model words carry on in the same way.
            raster::DrawLineStyled(canvas.Rows(), x0, y0, x1, y1, 200, &pattern, &phase);
            // The next segment starts at the end this one left out, so a joint uses one pattern
            // bit and not two.
            x0 = x1;
            y0 = y1;
        }
        ASSERT_TRUE(SameBytes(canvas, want)) << "path " << path;
        ASSERT_EQ(pattern, model_pattern) << "path " << path;
        ASSERT_EQ(phase, model_phase) << "path " << path;
    }
}

}  // namespace
