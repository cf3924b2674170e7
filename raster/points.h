// Point and block variants: one-pixel operations, filled and rounded dots,
// saturating neighbourhoods, point-list plots with a dash pattern, a path
// length measure and saturating updates at sample-chosen positions.
//
// Pictures as in raster/row_table.h. Dots and neighbourhoods look up their first
// (lowest) row in the table and reach the others by adding the stride;
// AddBar4Sat, PlotTrace and the point-list plots look up every row; the sample
// routines address bytes from entry 0. Saturating means a sum stops at 255 and
// a difference at 0. Rows are listed in table order: on the image component's
// bitmaps y + 1 is one row higher on the screen.
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster {

// A point of a point list.
struct PointRecord {
    std::int32_t x;
    std::int32_t y;
};

// A point with its own colour (low byte used), read by PlotPointsColoured.
struct ColouredPointRecord {
    std::int32_t x;
    std::int32_t y;
    std::int32_t colour;
};

// --- One pixel (x, y) ------------------------------------------------------

void PutPixel(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);
// The pixel, 0 to 255.
std::int32_t GetPixel(RowTable t, std::int32_t x, std::int32_t y);
void IncPixelSat(RowTable t, std::int32_t x, std::int32_t y);
void DecPixelSat(RowTable t, std::int32_t x, std::int32_t y);
void AddPixelSat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);
void SubPixelSat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);
void XorPixel(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);
// p = (256 - p) mod 256.
void NegPixel(RowTable t, std::int32_t x, std::int32_t y);
// p = table[p]; table holds 256 bytes.
void MapPixel(RowTable t, std::int32_t x, std::int32_t y, const std::uint8_t* table);
// p = p / 2 rounded down, but not below value.
void HalvePixelFloor(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);
// p = 2 * p, or the low byte of value where 2 * p exceeds it.
void DoublePixelCap(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);

// --- Dots in one colour ----------------------------------------------------

// Rows y and y + 1: x to x + 1 (4 pixels).
void PutBlock2(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);
// (x, y - 1); row y: x - 1 to x + 1; (x, y + 1) (5 pixels).
void PutCross(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);
// Rows y - 1 to y + 1: x - 1 to x + 1 (9 pixels).
void PutBlock3(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);
// Rows y to y + 3: x to x + 3 (16 pixels).
void PutBlock4(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);
// Row y: x + 1 to x + 2; rows y + 1, y + 2: x to x + 3; row y + 3: x + 1 to
// x + 2 (12 pixels).
void PutDisc4(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);
// Row y: x + 1 to x + 3; rows y + 1 to y + 3: x to x + 4; row y + 4: x + 1 to
// x + 3 (21 pixels).
void PutDisc5(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);
// Row y: x + 2 to x + 3; row y + 1: x + 1 to x + 4; rows y + 2, y + 3: x to
// x + 5; row y + 4: x + 1 to x + 4; row y + 5: x + 2 to x + 3 (24 pixels).
void PutDisc6(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);

// --- Saturating neighbourhoods ---------------------------------------------

// The four pixels of PutBlock2, each + value.
void AddBlock2Sat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);
// The five pixels of PutCross, each + value.
void AddCrossSat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);
// A weighted splat centred on (x + 1, y), v being the value's low byte:
//   row y + 1:  v/4      v/2  v/4
//   row y:      v/2      v    v/2
//   row y - 1:  v/4      v/2  v/4
//               column x      x + 2
// where v/2 is v halved and v/4 that halved again, both rounded down: all
// four edge neighbours take the half value, so the splat is symmetric.
void AddSplat3Sat(RowTable t, std::int32_t x, std::int32_t y, std::int32_t value);
// Pixels x to x + 3 of rows y1, y1 - 1, ... y0, each + value; row y1 only
// when y1 < y0.
void AddBar4Sat(RowTable t, std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t value);

// --- Point lists -----------------------------------------------------------
// refs is an array of count pointers to the points, in path order; count >= 1.

// Pixel (x + k, rows[k]) = colour for k = 0 to count - 1.
void PlotTrace(RowTable t, const std::int32_t* rows, std::int32_t x, std::int32_t count,
               std::int32_t colour);
// Every referenced point = colour, from the last reference to the first.
void PlotPoints(RowTable t, const PointRecord* const* refs, std::int32_t count,
                std::int32_t colour);
// Every referenced point = its own colour, from the last reference to the first.
void PlotPointsColoured(RowTable t, const ColouredPointRecord* const* refs, std::int32_t count);

// Dashed plot of a path. pattern and phase are the caller's 16-bit style
// words, read at the start and written back at the end (pattern first, then
// phase). For each point k in order: the pattern rotates right by one bit and
// the point is painted when the bit that moved was 1. Then, unless k is the
// last point, a diagonal step to point k + 1 (x and y both differ) adds
// 0x6A0A to the phase modulo 65536, and a carry rotates the pattern by one
// more bit that paints no point: dashes follow the Euclidean length.
void PlotPointsStyled(RowTable t, const PointRecord* const* refs, std::int32_t count,
                      std::int32_t colour, std::uint16_t* pattern, std::uint16_t* phase);

// As PlotPointsStyled, with the per-point rotation replaced by: add the low 16
// bits of step to the phase; on a carry rotate the pattern and paint when the
// bit that moved is 1; otherwise, when bit 0 of the pattern is 1, rotate and
// paint; otherwise leave the pattern and paint nothing. Dash bits are used one
// per point, gap bits only when the phase carries (about every 65536 / step
// points). The diagonal correction is unchanged and adds to the same phase.
void PlotPointsStyledGaps(RowTable t, const PointRecord* const* refs, std::int32_t count,
                          std::int32_t colour, std::uint16_t* pattern, std::uint16_t* phase,
                          std::int32_t step);

// The path length in pattern steps: count - 1 + floor((32768 + 27146 * D) /
// 65536), D being the number of diagonal steps (the low 16 bits of both x and
// y differ). The record after *refs[k] in memory is taken as point k + 1, so
// the records must lie one after another in list order; count >= 2.
std::int32_t PolylineLength(const PointRecord* const* refs, std::int32_t count);

// --- Samples ---------------------------------------------------------------
// Sample k is the unsigned 16-bit little-endian number in bytes k and k + 1 of
// samples (count samples take count + 1 bytes). For k = count - 1 down to 0
// the byte at entry 0 + offset + k + 1 + 4 * sample k is updated; count >= 1.

void IncSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset,
                   std::int32_t count);
void DecSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset,
                   std::int32_t count);
void AddSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset, std::int32_t count,
                   std::int32_t value);
void SubSamplesSat(RowTable t, const std::uint8_t* samples, std::int32_t offset, std::int32_t count,
                   std::int32_t value);

}  // namespace raster
