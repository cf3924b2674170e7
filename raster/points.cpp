/*
 * Changes single pixels, small dots, lists of points and sample-addressed bytes through a few
 * shared loops. The public routines mostly cut their colour or value to its low byte and pass a
 * byte operation, or a table of row spans, to one of these loops. The dashed plots share a loop
 * that carries a bit pattern and a phase from point to point and hands both back to the caller, so
 * that a later call can continue the dashes. Positions are used as given, so the caller keeps them
 * inside the picture.
 */
#include "raster/points.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "raster/detail/byte_ops.h"
#include "raster/detail/dash.h"
#include "raster/detail/memory.h"

namespace raster {

namespace {

using detail::LowByte;

// --- One pixel ---

template <class ByteOp>
void OnPixel(RowTable t, std::int32_t x, std::int32_t y, ByteOp op) {
    op(t[y][x]);
}

// --- Dots and neighbourhoods ---

// One row of a dot: the columns x + dx to x + dx + len - 1.
struct Span {
    // Relative to x, and negative where a shape reaches to the left of it.
    std::int32_t dx;
    std::int32_t len;
};

// Calls run(first pixel, len) for each row of the dot; row r of the dot is
// table row y + first_dy + r, reached from the looked-up first row by adding
// the stride.
template <std::size_t Rows, class Run>
inline void ForDotRows(RowTable t, std::int32_t x, std::int32_t y, std::int32_t first_dy,
                       const std::array<Span, Rows>& spans, Run run) {
    const std::ptrdiff_t stride = detail::StrideOf(t);
    // This is the only table lookup, so row y + first_dy must have an entry: with first_dy = -1, y
    // = 0 would index entry -1. The later rows are right only if rows lie one stride apart.
    std::uint8_t* const first = t[y + first_dy] + x;
#pragma GCC unroll 8
    for (std::size_t r = 0; r < Rows; ++r) {
        run(first + static_cast<std::ptrdiff_t>(r) * stride + spans[r].dx, spans[r].len);
    }
}

// Fill bytes from ByteRep8, as 4-, 2- and 1-byte stores.
template <std::size_t Rows>
inline void FillDot(RowTable t, std::int32_t x, std::int32_t y, std::int32_t first_dy,
                    const std::array<Span, Rows>& spans, std::int32_t colour) {
    // An entry of ByteRep8 must supply as many bytes as the longest span, which is 6, in kDisc6. A
    // longer span needs this checked first.
    const std::uint8_t* const fill = ByteRep8[LowByte(colour)].data();
    ForDotRows(t, x, y, first_dy, spans,
               [fill](std::uint8_t* p, std::int32_t len) { std::memcpy(p, fill, len); });
}

template <std::size_t Rows, class ByteOp>
inline void ApplyToDot(RowTable t, std::int32_t x, std::int32_t y, std::int32_t first_dy,
                       const std::array<Span, Rows>& spans, ByteOp op) {
    ForDotRows(t, x, y, first_dy, spans, [op](std::uint8_t* p, std::int32_t len) {
        for (std::int32_t i = 0; i < len; ++i)
            op(p[i]);
    });
}

// The cross and the 3 by 3 block are centred on (x, y) and must be used with first_dy = -1. The
// other shapes have (x, y) as the corner of their bounding box and take first_dy = 0.
constexpr std::array<Span, 2> kBlock2{{{0, 2}, {0, 2}}};
constexpr std::array<Span, 3> kCross{{{0, 1}, {-1, 3}, {0, 1}}};     // from row y - 1
constexpr std::array<Span, 3> kBlock3{{{-1, 3}, {-1, 3}, {-1, 3}}};  // from row y - 1
constexpr std::array<Span, 4> kBlock4{{{0, 4}, {0, 4}, {0, 4}, {0, 4}}};
constexpr std::array<Span, 4> kDisc4{{{1, 2}, {0, 4}, {0, 4}, {1, 2}}};
constexpr std::array<Span, 5> kDisc5{{{1, 3}, {0, 5}, {0, 5}, {0, 5}, {1, 3}}};
// Read row by row: {2, 2} covers x + 2 and x + 3, {1, 4} covers x + 1 to x + 4, and {0, 6} the
// full width.
constexpr std::array<Span, 6> kDisc6{{{2, 2}, {1, 4}, {0, 6}, {0, 6}, {1, 4}, {2, 2}}};

// --- Point lists ---

// The loop of both styled plots. advance(pattern, phase) does the per-point
// pattern step and says whether the point is painted.
template <class Advance>
void PlotStyled(RowTable t, const PointRecord* const* refs, std::int32_t count, std::int32_t colour,
                std::uint16_t* pattern_address, std::uint16_t* phase_address, Advance advance) {
    const std::uint8_t c = LowByte(colour);
    // The style words are worked on as local copies and stored only after the last point.
    std::uint16_t pattern = *pattern_address;
    std::uint16_t phase = *phase_address;
    for (std::int32_t k = 0;; ++k) {
        const PointRecord& p = *refs[k];
        // advance runs for every point, painted or not, since it moves the style on. With plain
        // stepping, pattern 0x0005 on a horizontal path paints points 0 and 2 and skips point 1.
        if (advance(pattern, phase)) t[p.y][p.x] = c;
        // Leaving here keeps refs[k + 1] inside the array. It also means that count = 0 would not
        // stop the loop, and that the step from this list's last point to the first point of a
        // following list gets no diagonal correction.
        if (k == count - 1) break;
        const PointRecord& next = *refs[k + 1];
        if (next.x != p.x && next.y != p.y) detail::DiagonalCorrection(pattern, phase);
    }
    *pattern_address = pattern;
    *phase_address = phase;
}

// --- Samples ---

template <class ByteOp>
void ForEachSample(RowTable t, const std::uint8_t* samples, std::int32_t offset, std::int32_t count,
                   ByteOp op) {
    std::uint8_t* const base = t[0];
    for (std::int32_t k = count - 1; k >= 0; --k) {
        // Neighbouring samples share a byte: sample k's high byte is sample k + 1's low byte.
        // Bytes 2, 1 at k = 0 give 2 + 256 = 258.
        const unsigned sample = samples[k] | unsigned{samples[k + 1]} << 8;
        // For that sample the byte at offset + 1 + 1032 is updated. The index is formed in
        // ptrdiff_t, and two samples that land on the same byte update it twice.
        op(base[std::ptrdiff_t{offset} + k + 1 + 4 * std::ptrdiff_t{sample}]);
    }
}

}  // namespace

// --- One pixel ---

void PutPixel(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    OnPixel(t, x, y, detail::SetTo{LowByte(colour)});
}

std::int32_t GetPixel(RowTable t, std::int32_t x, std::int32_t y) {
    return t[y][x];
}

void IncPixelSat(RowTable t, std::int32_t x, std::int32_t y) {
    OnPixel(t, x, y, detail::AddSatBy{1});
}

void DecPixelSat(RowTable t, std::int32_t x, std::int32_t y) {
    OnPixel(t, x, y, detail::SubSatBy{1});
}

void AddPixelSat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    OnPixel(t, x, y, detail::AddSatBy{LowByte(value)});
}

void SubPixelSat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    OnPixel(t, x, y, detail::SubSatBy{LowByte(value)});
}

void XorPixel(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    OnPixel(t, x, y, detail::XorBy{LowByte(value)});
}

void NegPixel(RowTable t, std::int32_t x, std::int32_t y) {
    // The cast brings 256 back to 0, so a pixel of 0 stays 0, while 3 becomes 253.
    OnPixel(t, x, y, [](std::uint8_t& p) { p = static_cast<std::uint8_t>(256 - p); });
}

void MapPixel(RowTable t, std::int32_t x, std::int32_t y, const std::uint8_t* table) {
    OnPixel(t, x, y, [table](std::uint8_t& p) { p = table[p]; });
}

void HalvePixelFloor(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    const std::uint8_t floor = LowByte(value);
    OnPixel(t, x, y, [floor](std::uint8_t& p) {
        const auto half = static_cast<std::uint8_t>(p >> 1);
        // A pixel already below the floor is raised to it: with floor 10, both 4 and 16 become 10,
        // and 30 becomes 15.
        p = half < floor ? floor : half;
    });
}

void DoublePixelCap(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    const std::uint8_t cap = LowByte(value);
    OnPixel(t, x, y, [cap](std::uint8_t& p) {
        // Doubling needs more than a byte, up to 510; compared as a byte, 200 would turn into 144
        // and slip under a cap of 255. A pixel above the cap is lowered to it even before
        // doubling.
        const unsigned twice = 2u * p;
        p = twice > cap ? cap : static_cast<std::uint8_t>(twice);
    });
}

// --- Dots ---

void PutBlock2(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    FillDot(t, x, y, 0, kBlock2, colour);
}

void PutCross(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    // The span table starts one row below the centre, hence -1, and row y - 1 must exist.
    FillDot(t, x, y, -1, kCross, colour);
}

void PutBlock3(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    FillDot(t, x, y, -1, kBlock3, colour);
}

void PutBlock4(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    FillDot(t, x, y, 0, kBlock4, colour);
}

void PutDisc4(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    FillDot(t, x, y, 0, kDisc4, colour);
}

void PutDisc5(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    FillDot(t, x, y, 0, kDisc5, colour);
}

void PutDisc6(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    FillDot(t, x, y, 0, kDisc6, colour);
}

// --- Saturating neighbourhoods ---

void AddBlock2Sat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    ApplyToDot(t, x, y, 0, kBlock2, detail::AddSatBy{LowByte(value)});
}

void AddCrossSat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    ApplyToDot(t, x, y, -1, kCross, detail::AddSatBy{LowByte(value)});
}

void AddSplat3Sat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value) {
    // The weights are derived by halving twice, each time rounding down: a value of 7 gives 7, 3
    // and 1. A value of 1 therefore changes the centre pixel alone.
    const std::uint8_t full = LowByte(value);
    const auto half = static_cast<std::uint8_t>(full >> 1);
    const auto quarter = static_cast<std::uint8_t>(half >> 1);
    const std::ptrdiff_t stride = detail::StrideOf(t);
    // Only row y - 1 is looked up; the centre row and the one after it follow by the stride. The
    // pointers start at column x, so index 1 is the middle column.
    std::uint8_t* const below = t[y - 1] + x;
    std::uint8_t* const centre = below + stride;
    std::uint8_t* const above = centre + stride;
    using detail::AddSat;
    below[0] = AddSat(below[0], quarter);
    below[1] = AddSat(below[1], half);
    below[2] = AddSat(below[2], quarter);
    centre[0] = AddSat(centre[0], half);
    centre[1] = AddSat(centre[1], full);
    centre[2] = AddSat(centre[2], half);
    above[0] = AddSat(above[0], quarter);
    above[1] = AddSat(above[1], half);
    above[2] = AddSat(above[2], quarter);
}

void AddBar4Sat(RowTable t, std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t value) {
    const detail::AddSatBy add{LowByte(value)};
    std::int32_t y = y1;
    // The test comes after the work, so row y1 is changed even when it lies before y0. With y0 = 3
    // and y1 = 5 the rows run 5, 4, 3.
    do {
        std::uint8_t* const p = t[y] + x;
        for (int i = 0; i < 4; ++i)
            add(p[i]);
    } while (--y >= y0);
}

// --- Point lists ---

void PlotTrace(RowTable t, const std::int32_t* rows, std::int32_t x, std::int32_t count,
               std::int32_t colour) {
    const std::uint8_t c = LowByte(colour);
    // The column advances by one per element while rows supplies the table row, so each column
    // gets one pixel and jumps between rows are not joined up.
    for (std::int32_t k = 0; k < count; ++k)
        t[rows[k]][x + k] = c;
}

void PlotPoints(RowTable t, const PointRecord* const* refs, std::int32_t count,
                std::int32_t colour) {
    const std::uint8_t c = LowByte(colour);
    for (std::int32_t k = count - 1; k >= 0; --k)
        t[refs[k]->y][refs[k]->x] = c;
}

void PlotPointsColoured(RowTable t, const ColouredPointRecord* const* refs, std::int32_t count) {
    // Going backwards decides overlaps: when two references share a pixel, the earlier one in the
    // list is written last and its colour stays.
    for (std::int32_t k = count - 1; k >= 0; --k) {
        t[refs[k]->y][refs[k]->x] = LowByte(refs[k]->colour);
    }
}

void PlotPointsStyled(RowTable t, const PointRecord* const* refs, std::int32_t count,
                      std::int32_t colour, std::uint16_t* pattern, std::uint16_t* phase) {
    // The phase is left alone here; in this plot only the diagonal correction in the shared loop
    // changes it.
    PlotStyled(t, refs, count, colour, pattern, phase,
               [](std::uint16_t& pat, std::uint16_t&) { return detail::StepPattern(pat); });
}

void PlotPointsStyledGaps(RowTable t, const PointRecord* const* refs, std::int32_t count,
                          std::int32_t colour, std::uint16_t* pattern, std::uint16_t* phase,
                          std::int32_t step) {
    const auto gap_step = static_cast<std::uint16_t>(step);
    PlotStyled(t, refs, count, colour, pattern, phase,
               [gap_step](std::uint16_t& pat, std::uint16_t& ph) {
                   // The phase advances at every point, during dashes too. With step = 16384 and a
                   // phase of 0, it carries at the fourth point, and that point consumes a pattern
                   // bit whether it is a dash or a gap.
                   if (detail::AddPhase(ph, gap_step)) return detail::StepPattern(pat);
                   // Without a carry only a 1 bit is consumed, and it paints. A 0 bit stays in
                   // place, so one gap bit spans several points until the phase carries or a
                   // diagonal correction rotates the pattern.
                   if (pat & 1u) return detail::StepPattern(pat);
                   return false;
               });
}

std::int32_t PolylineLength(const PointRecord* const* refs, std::int32_t count) {
    std::int32_t length = count - 1;
    // Starting at one half makes the total round to nearest instead of down. With 27146 added per
    // diagonal step, the first gives 59914 and no carry, the second 87060 and a carry: two
    // diagonal steps measure 3.
    std::uint16_t fraction = 0x8000;
    for (std::int32_t k = count - 2; k >= 0; --k) {
        const PointRecord& p = *refs[k];
        // Taken from memory after *refs[k], not through refs[k + 1], so the pointer refs[count -
        // 1] is never used.
        const PointRecord& next = *(refs[k] + 1);
        // Only the low 16 bits are compared, so coordinates that differ by a multiple of 65536
        // count as equal.
        const bool x_moves = static_cast<std::uint16_t>(p.x) != static_cast<std::uint16_t>(next.x);
        const bool y_moves = static_cast<std::uint16_t>(p.y) != static_cast<std::uint16_t>(next.y);
        if (x_moves && y_moves && detail::AddPhase(fraction, detail::kDiagonalExtra)) ++length;
    }
    // Straight steps count 1 each and carries add the rest: five points joined by four diagonal
    // steps give 4 + 2 = 6.
    return length;
}

// --- Samples ---

void IncSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset,
                   std::int32_t count) {
    // A byte hit by several samples goes up once for each of them, until it stops at 255.
    ForEachSample(t, samples, offset, count, detail::AddSatBy{1});
}

void DecSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset,
                   std::int32_t count) {
    ForEachSample(t, samples, offset, count, detail::SubSatBy{1});
}

void AddSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset, std::int32_t count,
                   std::int32_t value) {
    ForEachSample(t, samples, offset, count, detail::AddSatBy{LowByte(value)});
}

void SubSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset, std::int32_t count,
                   std::int32_t value) {
    // As with the other sample routines, the value is cut to its low byte first, so 256 subtracts
    // nothing.
    ForEachSample(t, samples, offset, count, detail::SubSatBy{LowByte(value)});
}

}  // namespace raster
