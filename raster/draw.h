// Drawing primitives: clear a picture, draw a line, draw a 6 x 6 square.
//
// Pictures, row tables and strides as in raster/row_table.h: pixel (x, y) is
// byte x of entry y; on the image component's bitmaps y = 0 is the bottom row.
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster {

// Zeroes the picture as one block from entry 0: n = stride * rows bytes (an
// unsigned 32-bit product), cleared in whole 8-byte units; the n mod 8 bytes
// after the last whole unit are left as they were. Needs n >= 8.
void ClearRows(RowTable t, std::int32_t rows);

// Draws the line from (x0, y0) toward (x1, y1) in the low byte of colour: the
// first pixel is (x0, y0), max(|dx|, |dy|) pixels are written and (x1, y1) is
// not (see raster/detail/line_walk.h for the walk). Every row is looked up in
// the table. Extents below 65536, coordinates non-negative.
void DrawLine(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::int32_t colour);

// Fills pixels x to x + 5 of rows y to y + 5 with the low byte of colour:
// looks up row y and reaches the next five by adding the stride.
void PutBlock6(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour);

}  // namespace raster
