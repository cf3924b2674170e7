// The traversal shared by the relaxation sweeps and the difference routines.
//
// Every one of them visits the interior rows from rows-2 down to 1 and, within
// a row, the columns 1 to cols-2 in one direction. Rows are reached by stride:
// the stride is source entry 1 minus source entry 0, source rows r-1, r and
// r+1 are source entry r-1 plus 0, 1 and 2 strides, and destination row r is
// destination entry r-1 plus the source stride. A mask, where there is one, is
// read through its own entry per row. Row starts are fetched once per row; the
// loop over a row only advances pointers, so the per-cell operation, inlined
// into it, is all the loop costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "numeric/grid.h"

namespace numeric::detail {

// Direction of the walk along each row.
enum class Columns { kLeftToRight, kRightToLeft };

// Pointers to one interior cell (r, c) and its four neighbours, advanced
// together by one cell per step. `below` is on row r-1, `here` on row r,
// `above` on row r+1 of the source; `out` is D[r][c].
struct Stencil {
    const float* below;
    const float* here;
    const float* above;
    float* out;

    // 0.25 * (((S[r-1][c] + S[r][c-1]) + S[r][c+1]) + S[r+1][c]) in extended
    // precision; 0.25 is exact, so only the three additions round.
    Extended Average() const {
        const Extended sum = ((Extended{below[0]} + here[-1]) + here[1]) + above[0];
        return sum * Extended{0.25f};
    }

    // S[r][c+1] - S[r][c-1], the central difference along the row.
    Extended DiffAlongRow() const { return Extended{here[1]} - here[-1]; }

    // S[r+1][c] - S[r-1][c], the central difference across rows.
    Extended DiffAcrossRows() const { return Extended{above[0]} - below[0]; }
};

// Stands in for the mask of an unmasked traversal; costs nothing in the loop.
struct NoMask {};

// The one loop behind every traversal below. With a CellMask, cell(s) is
// called only where writes(mask byte) holds; with NoMask, for every cell.
template <Columns kOrder, class Mask, class Writes, class CellOp>
inline void Traverse(RowTable source, RowTable destination, Mask mask, int rows, int cols,
                     Writes writes, CellOp& cell) {
    constexpr bool kMasked = !std::is_same_v<Mask, NoMask>;
    constexpr std::ptrdiff_t kStep = kOrder == Columns::kLeftToRight ? 1 : -1;
    if (rows < 3 || cols < 3) return;
    const int first = kOrder == Columns::kLeftToRight ? 1 : cols - 2;
    const std::ptrdiff_t stride = source[1] - source[0];
    for (int r = rows - 2; r >= 1; --r) {
        Stencil s;
        s.below = source[r - 1] + first;
        s.here = s.below + stride;
        s.above = s.here + stride;
        s.out = destination[r - 1] + stride + first;
        [[maybe_unused]] const std::uint8_t* m = nullptr;
        if constexpr (kMasked) m = mask[r] + first;
        for (int n = cols - 2; n > 0; --n) {
            if constexpr (kMasked) {
                if (writes(*m)) cell(s);
                m += kStep;
            } else {
                cell(s);
            }
            s.below += kStep;
            s.here += kStep;
            s.above += kStep;
            s.out += kStep;
        }
    }
}

// Calls cell(stencil) on every interior cell in traversal order. Returns
// without touching anything when the grid has no interior (rows < 3 or
// cols < 3).
template <Columns kOrder = Columns::kLeftToRight, class CellOp>
inline void SweepInterior(RowTable source, RowTable destination, int rows, int cols,
                          CellOp&& cell) {
    Traverse<kOrder>(
        source, destination, NoMask{}, rows, cols, [](std::uint8_t) { return true; }, cell);
}

// As SweepInterior, but only on the cells whose mask byte b has writes(b).
template <Columns kOrder, class Writes, class CellOp>
inline void SweepInteriorMasked(RowTable source, RowTable destination, CellMask mask, int rows,
                                int cols, Writes writes, CellOp&& cell) {
    Traverse<kOrder>(source, destination, mask, rows, cols, writes, cell);
}

}  // namespace numeric::detail
