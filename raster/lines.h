// Line variants: the walk of DrawLine (raster/draw.h) with other operations on
// each pixel.
//
// Every routine walks from (x0, y0) toward (x1, y1) exactly as DrawLine does
// (raster/detail/line_walk.h): max(|dx|, |dy|) pixels, the first at (x0, y0),
// the end point never touched, every row looked up in the table. So a closed
// polygon drawn edge by edge touches each vertex once. Extents below 65536,
// coordinates non-negative; value and colour arguments use their low byte.
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster {

// pixel = (pixel + 1) mod 256.
void DrawLineInc(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// pixel = (pixel - 1) mod 256.
void DrawLineDec(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// pixel = pixel XOR value.
void DrawLineXor(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t value);

// pixel = pixel + value, saturating at 255.
void DrawLineAddSat(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::int32_t value);

// pixel = pixel - value, saturating at 0.
void DrawLineSubSat(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::int32_t value);

// At each pixel (x, y) of the walk paints (x, y), (x + 1, y), (x, y + 1) and
// (x + 1, y + 1), whatever the direction; rows y and y + 1 are both looked up
// in the table.
void DrawLine2x2(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t colour);

// Dashed line. pattern and phase are the caller's 16-bit style words, read at
// the start and written back at the end (phase first, then pattern; also for
// a line of no pixels), so segments drawn with the same words continue one
// dash rhythm. At each pixel the colour is written when bit 0 of the pattern
// is set, and the pattern rotates right by one bit. Each step that moves both
// coordinates adds 0x6A0A ((sqrt(2) - 1) * 65536) to the phase modulo 65536
// and, when that carries, rotates the pattern by one more bit: the pattern
// advances one bit per unit of Euclidean length.
void DrawLineStyled(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::int32_t colour, std::uint16_t* pattern, std::uint16_t* phase);

}  // namespace raster
