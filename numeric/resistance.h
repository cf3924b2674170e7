// Resistance of a grid of magnetization angles under the anisotropic
// magnetoresistance law.
//
// Each cell is a resistor of resistivity rho = base + magnitude * cos^2(theta),
// current flowing along the rows. Two classical bounds are combined:
//   series-parallel  R_sp = 1 / sum_i (1 / sum_j rho[i][j])   (no current across rows)
//   parallel-series  R_ps = sum_j (1 / sum_i (1 / rho[i][j]))  (free spreading per column)
// and their mean is returned. R_sp >= R_ps for any grid.
//
// Arithmetic, which is part of the result: every running sum is a double,
// rounded after each addition; the products and quotients that feed it are
// formed in extended precision. Each angle is widened to double and passed to
// the double cosine, afresh in each pass. Rows are the outer loop of the first
// pass and columns of the second. Every row is read through its own table
// entry; every cell, edges included, takes part.
#pragma once

#include "numeric/grid.h"

namespace numeric {

// Requires rows >= 1, cols >= 1 and non-zero resistivities and sums (true
// whenever base and base + magnitude are positive). Only reads the grid.
double NetResistance(RowTable grid, int rows, int cols, float base, float magnitude);

}  // namespace numeric
