// Single-precision grids as the numerical kernels see them.
//
// A grid of rows x cols cells is addressed through a row table: an array of
// `rows` pointers, entry 0 first, each pointing at the first cell of its row.
// Cell (r, c) is table[r][c]. Routines that step from row to row by a fixed
// amount (the relaxation sweeps and the difference routines) take the stride,
// in cells, once per call as entry 1 minus entry 0 of the source table and
// reach every other row by adding it, so their grids must have equally spaced
// rows; the others look every row up in its own entry. A cell mask is a grid of
// one byte per cell with the same shape, read through its own row table.
//
// Cells and float arguments are IEEE single precision; intermediates are
// formed in x87 extended precision (`long double`, 64-bit significand) and
// rounded only when stored.
#pragma once

#include <cfloat>
#include <cstdint>

namespace numeric {

static_assert(LDBL_MANT_DIG == 64,
              "the kernels' results are defined in x87 extended precision: long double must have "
              "a 64-bit significand");
static_assert(FLT_MANT_DIG == 24 && DBL_MANT_DIG == 53, "IEEE single and double are required");

// Row table of a float grid: entry r points at row r. The table itself is not
// written by any kernel.
using RowTable = float* const*;

// Row table of a cell mask: entry r points at the mask bytes of row r.
using CellMask = const std::uint8_t* const*;

// Extended precision, the type every intermediate result is held in.
using Extended = long double;

}  // namespace numeric
