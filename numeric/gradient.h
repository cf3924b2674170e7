// Grid differences: a second grid derived from the central differences of a
// single-precision source, cell by cell over the interior.
//
// For an interior cell (r, c): dx = S[r][c+1] - S[r][c-1] (along the row) and
// dy = S[r+1][c] - S[r-1][c] (across rows). With unit spacing, NegGradientX
// and NegGradientY are the components of -grad S and GradientMagnitude is
// |grad S|.
//
// Traversal: interior rows from rows-2 down to 1 and, within a row, columns
// from cols-2 down to 1 (right to left, unlike the relaxation sweeps).
// Addressing as in the sweeps: the stride is source entry 1 minus source entry
// 0, source rows r-1, r, r+1 are source entry r-1 plus 0, 1, 2 strides,
// destination row r is destination entry r-1 plus the source stride; mask row
// r is mask entry r. A cell whose mask byte is 1 keeps its destination value;
// any other byte lets it be written. The outer rows and columns of the
// destination are never written; the source and mask are only read. When the
// same grid is passed as source and destination, row r+1 and cell (r, c+1)
// already hold results when cell (r, c) is computed.
//
// Values are formed in extended precision from single-precision operands and
// rounded to single precision when stored. Given rows < 3 or cols < 3 (no
// interior), the routines return without reading or writing anything.
#pragma once

#include "numeric/grid.h"

namespace numeric {

// 0.5 * sqrt(dx*dx + dy*dy), dx*dx formed first: half the central-difference
// gradient length, i.e. |grad S| at unit spacing.
void GradientMagnitude(RowTable source, RowTable destination, CellMask mask, int rows, int cols);

// atan2(dx, dy) in (-pi, pi]: the gradient's direction, measured from the
// direction of increasing row toward that of increasing column. No factor 0.5.
// A constant source gives +0.
void GradientAngle(RowTable source, RowTable destination, CellMask mask, int rows, int cols);

// 0.5 * (S[r][c-1] - S[r][c+1]).
void NegGradientX(RowTable source, RowTable destination, CellMask mask, int rows, int cols);

// 0.5 * (S[r-1][c] - S[r+1][c]).
void NegGradientY(RowTable source, RowTable destination, CellMask mask, int rows, int cols);

}  // namespace numeric
