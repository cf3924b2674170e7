/*
 * Supplies the operations that the shared line walk applies to its pixels. The arithmetic variants
 * wrap a ready-made byte operation, while the 2 x 2 and dashed lines define their own, needing a
 * second row or state that lasts from pixel to pixel. The walk alone decides the positions.
 */
#include "raster/lines.h"

#include "raster/detail/byte_ops.h"
#include "raster/detail/dash.h"
#include "raster/detail/line_walk.h"
#include "raster/detail/memory.h"

namespace raster {

namespace {

struct Paint2x2 {
    RowTable t;
    std::uint8_t colour;
    void Pixel(std::uint8_t* row, std::int32_t x, std::int32_t y) {
        // Entry y + 1 and column x + 1 must exist for every pixel walked, including those at the
        // highest row and column.
        std::uint8_t* const above = t[y + 1];
        row[x] = colour;
        row[x + 1] = colour;
        above[x] = colour;
        above[x + 1] = colour;
    }
    void DiagonalStep() {}
};

struct Dashes {
    std::uint8_t colour;
    std::uint16_t pattern;
    std::uint16_t phase;
    void Pixel(std::uint8_t* row, std::int32_t x, std::int32_t) {
        if (detail::StepPattern(pattern)) row[x] = colour;
    }
    // From phase 0, two diagonal steps reach 54292; the third carries, leaves 15902 and rotates
    // the pattern once more.
    void DiagonalStep() { detail::DiagonalCorrection(pattern, phase); }
};

}  // namespace

void DrawLineInc(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    detail::WalkLineWith(t, x0, y0, x1, y1, detail::IncWrap{});
}

void DrawLineDec(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    detail::WalkLineWith(t, x0, y0, x1, y1, detail::DecWrap{});
}

void DrawLineXor(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t value) {
    detail::WalkLineWith(t, x0, y0, x1, y1, detail::XorBy{detail::LowByte(value)});
}

void DrawLineAddSat(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::int32_t value) {
    detail::WalkLineWith(t, x0, y0, x1, y1, detail::AddSatBy{detail::LowByte(value)});
}

void DrawLineSubSat(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::int32_t value) {
    detail::WalkLineWith(t, x0, y0, x1, y1, detail::SubSatBy{detail::LowByte(value)});
}

void DrawLine2x2(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t colour) {
    Paint2x2 op{t, detail::LowByte(colour)};
    detail::WalkLine(t, x0, y0, x1, y1, op);
}

void DrawLineStyled(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::int32_t colour, std::uint16_t* pattern, std::uint16_t* phase) {
    // The walk takes op by reference, so the rotated pattern and phase are still in it afterwards
    // for the write-back.
    Dashes op{detail::LowByte(colour), *pattern, *phase};
    detail::WalkLine(t, x0, y0, x1, y1, op);
    *phase = op.phase;
    *pattern = op.pattern;
}

}  // namespace raster
