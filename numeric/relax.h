// Relaxation sweeps: one pass of the five-point average over the interior of a
// grid, read from a source grid and written to a destination grid.
//
// Frame shared by every sweep: interior rows are visited from rows-2 down to
// 1, and within a row columns from 1 up to cols-2. The neighbour average of
// cell (r, c) is 0.25 * (((S[r-1][c] + S[r][c-1]) + S[r][c+1]) + S[r+1][c]),
// added in exactly that order in extended precision. The stride is source
// entry 1 minus source entry 0; destination row r is destination entry r-1
// plus that stride, so source and destination must share one row spacing.
// Only destination entries 0 to rows-3 and source entries 0 to rows-3 and 1
// are consulted. The outermost rows and columns are never written, so they act
// as a fixed boundary. Passing the same grid as source and destination is
// allowed; the traversal order then shows in the result.
//
// Grids smaller than 3 x 3 have no interior: a sweep given rows < 3 or
// cols < 3 returns without reading or writing anything.
#pragma once

#include "numeric/grid.h"

namespace numeric {

// One biased sweep: every interior cell becomes h - (h - bias) * rate, h its
// neighbour average, evaluated in that order (not as (1 - rate) * h + rate *
// bias) and rounded once to single precision when stored.
void RelaxBiased(RowTable source, RowTable destination, int rows, int cols, float bias, float rate);

}  // namespace numeric
