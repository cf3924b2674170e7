// Where a contour line of one level crosses the edges of one grid cell.
//
// The cell (row, col) has corners A = (row, col), B = (row, col+1),
// C = (row+1, col+1) and D = (row+1, col). A corner is below when
// level > value (strict and ordered: equal or NaN is not below). Its edges are
// examined in the fixed order A-B (y = row), B-C (x = col+1), D-C (y = row+1),
// A-D (x = col); an edge with exactly one end below has a crossing at
// t = (level - P) / (Q - P) from its first end P, found by linear
// interpolation in extended precision and stored in single precision.
// Points are in grid coordinates: x along the columns, y along the rows.
#pragma once

#include "numeric/grid.h"

namespace numeric {

// Writes the crossings as x, y pairs from out[0] in edge order and returns the
// number of floats written: 0 (no corner below, or all four), 4 (one segment)
// or 8 (a saddle: the segment cutting off corner B, then the one cutting off
// corner D). Reads rows row and row+1 through their own entries; out needs
// room for 8 floats. Nothing beyond out[n-1] is written.
int ContourCell(RowTable grid, int row, int col, float level, float* out);

}  // namespace numeric
