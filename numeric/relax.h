// Relaxation sweeps: one pass of the five-point average over a grid, read from
// a source grid and written to a destination grid (one Jacobi step for
// Laplace's equation, in several flavours).
//
// Frame shared by every sweep: interior rows are visited from rows-2 down to
// 1, and within a row columns from 1 up to cols-2. The neighbour average of
// cell (r, c) is h = 0.25 * (((S[r-1][c] + S[r][c-1]) + S[r][c+1]) + S[r+1][c]),
// added in exactly that order in extended precision. The stride is source
// entry 1 minus source entry 0; destination row r is destination entry r-1
// plus that stride, so source and destination must share one row spacing.
// Only destination entries 0 to rows-3 and source entries 0 to rows-3 and 1
// are consulted. A mask row r is read through mask entry r, byte c at offset c.
// Except in RelaxMaskedEdges the outermost rows and columns are never written,
// so they act as a fixed boundary. Passing the same grid as source and
// destination is allowed; the traversal order then shows in the result (cell
// (r, c) sees the new row r+1 and the new cell (r, c-1)). The source and the
// mask are never written.
//
// Every value is formed in extended precision from single-precision operands
// and rounded once, to single precision, when stored.
//
// Grids smaller than 3 x 3 have no interior: a sweep given rows < 3 or
// cols < 3 returns without reading or writing anything (RelaxDelta and
// RelaxOver return 0).
#pragma once

#include "numeric/grid.h"

namespace numeric {

// One biased sweep: every interior cell becomes h - (h - bias) * rate, h its
// neighbour average, evaluated in that order (not as (1 - rate) * h + rate *
// bias) and rounded once to single precision when stored.
void RelaxBiased(RowTable source, RowTable destination, int rows, int cols, float bias, float rate);

// One plain sweep: every interior cell becomes h.
void RelaxPlain(RowTable source, RowTable destination, int rows, int cols);

// As RelaxPlain, and returns the sum over the interior of |old - h|, old being
// the destination's value before the cell was written. The sum is held in
// extended precision for the whole call; the change is measured against the
// unrounded h.
Extended RelaxDelta(RowTable source, RowTable destination, int rows, int cols);

// Over-relaxed sweep: with d = h - old, every interior cell becomes
// h + factor * d; returns the sum of |d| in extended precision. Factor 0
// writes and returns exactly what RelaxDelta does.
Extended RelaxOver(RowTable source, RowTable destination, int rows, int cols, float factor);

// As RelaxPlain, but a cell whose mask byte is non-zero keeps its destination
// value. Neighbours are read from the source whatever their mask bytes.
void RelaxMasked(RowTable source, RowTable destination, CellMask mask, int rows, int cols);

// RelaxMasked, then the outer ring with mirrored neighbours (zero normal
// derivative). A ring cell is kept where its mask byte is 1 and written
// otherwise (unlike the interior, where any non-zero byte keeps the cell). The
// ring is written in four passes: row 0 and then row rows-1, each from column
// 0 to cols-1; then column 0 and column cols-1, each from row rows-2 down to 1.
// With R = rows-1 and C = cols-1 a ring cell takes 0.25 times
//   (0, 0)   ((2 * S[0][1])   + S[1][0])   + S[1][0]
//   (0, c)   ((2 * S[1][c])   + S[0][c-1]) + S[0][c+1]
//   (0, C)   ((2 * S[0][C-1]) + S[1][C])   + S[1][C]
//   (R, 0)   ((2 * S[R-1][0]) + S[R][1])   + S[R][1]
//   (R, c)   ((2 * S[R-1][c]) + S[R][c-1]) + S[R][c+1]
//   (R, C)   ((2 * S[R-1][C]) + S[R][C-1]) + S[R][C-1]
//   (r, 0)   ((2 * S[r][1])   + S[r-1][0]) + S[r+1][0]
//   (r, C)   ((2 * S[r][C-1]) + S[r-1][C]) + S[r+1][C]
// Rows are reached as in the interior: row 0 through entry 0, every other row
// by the source stride from entry 0 or rows-3, so the tables are consulted at
// the same entries as by the interior pass. With an all-zero mask every cell
// of the destination is written exactly once.
void RelaxMaskedEdges(RowTable source, RowTable destination, CellMask mask, int rows, int cols);

}  // namespace numeric
