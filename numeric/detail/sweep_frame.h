// The traversal shared by the relaxation sweeps and difference routines.
#pragma once

#include <cstddef>

#include "numeric/grid.h"

namespace numeric::detail {

// Pointers to one interior cell and its four neighbours, advanced together by
// one cell per step. `below` is row r-1, `here` row r, `above` row r+1.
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
};

// Visits the interior rows from rows-2 down to 1 and, within a row, columns 1
// to cols-2 left to right, calling cell(stencil) with the stencil positioned
// on the cell. Row starts are looked up once per row; the loop itself only
// advances pointers. Returns without touching anything when the grid has no
// interior.
template <class CellOp>
inline void SweepInterior(RowTable source, RowTable destination, int rows, int cols,
                          CellOp&& cell) {
    if (rows < 3 || cols < 3) return;
    const std::ptrdiff_t stride = source[1] - source[0];
    for (int r = rows - 2; r >= 1; --r) {
        Stencil s;
        s.below = source[r - 1] + 1;
        s.here = s.below + stride;
        s.above = s.here + stride;
        s.out = destination[r - 1] + stride + 1;
        for (int c = 1; c <= cols - 2; ++c) {
            cell(s);
            ++s.below;
            ++s.here;
            ++s.above;
            ++s.out;
        }
    }
}

}  // namespace numeric::detail
