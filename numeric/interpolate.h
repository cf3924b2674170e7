// Grid interpolation: refining a single-precision grid in place, from a coarse
// lattice of nodes at spacing K to the nodes halfway between, at spacing
// H = K/2, by bilinear interpolation.
//
// The lattice is counted back from the last row and the last column: the
// coarse nodes are (rows-1 - i*K, cols-1 - j*K) for whole i, j >= 0 that keep
// both non-negative, and they are only read. Two passes fill the grid:
//   A. along every coarse row r, for c0 = cols-1-K, cols-1-2K, ... >= 0:
//        T[r][c0+H] = 0.5 * (T[r][c0] + T[r][c0+K]);
//   B. between every pair of coarse rows r0 and r0+K (r0 = rows-1-K, ... >= 0),
//      for c = cols-1, cols-1-H, ... >= 0:
//        T[r0+H][c] = 0.5 * (T[r0][c] + T[r0+K][c]);
// B runs after A and reads A's stored results. Each value is 0.5 * (a + b)
// formed in extended precision and rounded to single precision when stored.
// Applying Interpolate8, Interpolate4 and Interpolate2 in turn carries values
// at every 8th node down to every node. When rows-1 and cols-1 are multiples
// of K every node at spacing H is filled; otherwise rows below the last coarse
// row are left alone, and pass B still writes every column at spacing H down
// to column 0 from whatever the two coarse rows hold there.
//
// Every row is read through its own table entry; no stride is derived.
//
// Sizes: the routines are meant for rows >= K+1 and cols >= K+1. Smaller sizes
// are handled by the same passes and never leave the grid: with fewer than K+1
// columns only pass B fills (a column-wise refinement), with fewer than K+1
// rows only pass A (a row-wise one), and with neither, or with a size below 1,
// nothing is read or written.
#pragma once

#include "numeric/grid.h"

namespace numeric {

// K = 2: fills the nodes at spacing 1 between the nodes at spacing 2.
void Interpolate2(RowTable grid, int rows, int cols);

// K = 4: fills the nodes at spacing 2 between the nodes at spacing 4.
void Interpolate4(RowTable grid, int rows, int cols);

// K = 8: fills the nodes at spacing 4 between the nodes at spacing 8.
void Interpolate8(RowTable grid, int rows, int cols);

}  // namespace numeric
