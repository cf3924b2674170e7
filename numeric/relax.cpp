#include "numeric/relax.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numeric/detail/relax_biased.h"
#include "numeric/detail/sweep_frame.h"

namespace numeric {
namespace {

using detail::Columns;
using detail::Stencil;

// The interior is written only where the mask byte is 0.
constexpr auto kInteriorWrites = [](std::uint8_t mask) { return mask == 0; };

// The ring is written wherever the mask byte is not 1.
inline bool RingWrites(std::uint8_t mask) {
    return mask != 1;
}

// 0.25 * (((2 * doubled) + a) + b), the mirrored four-term average of a ring
// cell. The doubling is exact in extended precision.
inline float MirroredAverage(float doubled, float a, float b) {
    const Extended sum = ((Extended{2.0f} * doubled) + a) + b;
    return static_cast<float>(sum * Extended{0.25f});
}

// Which neighbour a corner of a ring row doubles: along the row on row 0,
// across rows on the last row.
enum class Corners { kDoubleAlongRow, kDoubleAcrossRows };

// One row of the ring, column 0 to C: `row` is S[i], `inward` the row next to
// it inside the grid, `out` D[i], `mask` the mask bytes of row i.
void RingRow(const float* row, const float* inward, float* out, const std::uint8_t* mask, int cols,
             Corners corners) {
    const int last = cols - 1;
    const bool along = corners == Corners::kDoubleAlongRow;
    if (RingWrites(mask[0])) {
        out[0] = along ? MirroredAverage(row[1], inward[0], inward[0])
                       : MirroredAverage(inward[0], row[1], row[1]);
    }
    for (int c = 1; c < last; ++c) {
        if (RingWrites(mask[c])) out[c] = MirroredAverage(inward[c], row[c - 1], row[c + 1]);
    }
    if (RingWrites(mask[last])) {
        out[last] = along ? MirroredAverage(row[last - 1], inward[last], inward[last])
                          : MirroredAverage(inward[last], row[last - 1], row[last - 1]);
    }
}

// One side column of the ring, rows rows-2 down to 1. `at` points at S[rows-2]
// in the side column, `inward` is +1 or -1 (towards the interior), `out` at
// D[rows-2] in the same column; both move by the stride.
void RingColumn(const float* at, std::ptrdiff_t inward, float* out, std::ptrdiff_t stride,
                CellMask mask, int column, int rows) {
    for (int r = rows - 2; r >= 1; --r) {
        if (RingWrites(mask[r][column])) {
            *out = MirroredAverage(at[inward], at[-stride], at[stride]);
        }
        at -= stride;
        out -= stride;
    }
}

}  // namespace

// Computed in double precision and guarded against the extended formula; see
// numeric/relax_biased.cpp.
void RelaxBiased(RowTable source, RowTable destination, int rows, int cols, float bias,
                 float rate) {
    detail::RelaxBiasedGuarded(source, destination, rows, cols, bias, rate,
                               detail::FastestVectorUnit());
}

// The other sweeps stay in extended precision, cell after cell: the guard of
// RelaxBiased does not pay for them. A plain average of four floats of like
// magnitude carries only two bits beyond a float, so about one cell in ten
// lands exactly on a midpoint, where a double result proves nothing and the
// extended formula must decide: the same guard run as RelaxBiased with rate 0
// saved a sixth of the time on the sensor grid and nothing on large grids,
// where the extended formula soon takes over. RelaxDelta and RelaxOver
// add up every unrounded average in extended precision, which a double
// average proven only to round to the same float cannot supply, and their sum
// is one chain of x87 additions in traversal order anyway.
void RelaxPlain(RowTable source, RowTable destination, int rows, int cols) {
    detail::SweepInterior(source, destination, rows, cols,
                          [](const Stencil& s) { *s.out = static_cast<float>(s.Average()); });
}

Extended RelaxDelta(RowTable source, RowTable destination, int rows, int cols) {
    Extended change = 0;
    detail::SweepInterior(source, destination, rows, cols, [&change](const Stencil& s) {
        const Extended old = *s.out;
        const Extended h = s.Average();
        change += std::fabs(old - h);
        *s.out = static_cast<float>(h);
    });
    return change;
}

Extended RelaxOver(RowTable source, RowTable destination, int rows, int cols, float factor) {
    const Extended f = factor;
    Extended change = 0;
    detail::SweepInterior(source, destination, rows, cols, [f, &change](const Stencil& s) {
        const Extended old = *s.out;
        const Extended h = s.Average();
        const Extended d = h - old;
        *s.out = static_cast<float>(h + f * d);
        change += std::fabs(d);
    });
    return change;
}

void RelaxMasked(RowTable source, RowTable destination, CellMask mask, int rows, int cols) {
    detail::SweepInteriorMasked<Columns::kLeftToRight>(
        source, destination, mask, rows, cols, kInteriorWrites,
        [](const Stencil& s) { *s.out = static_cast<float>(s.Average()); });
}

void RelaxMaskedEdges(RowTable source, RowTable destination, CellMask mask, int rows, int cols) {
    if (rows < 3 || cols < 3) return;
    RelaxMasked(source, destination, mask, rows, cols);

    const std::ptrdiff_t stride = source[1] - source[0];
    const int last_row = rows - 1;
    const int last_col = cols - 1;
    // Rows rows-2 and rows-1, reached from entry rows-3 like the interior.
    const float* s_penultimate = source[rows - 3] + stride;
    float* d_penultimate = destination[rows - 3] + stride;

    RingRow(source[0], source[0] + stride, destination[0], mask[0], cols, Corners::kDoubleAlongRow);
    RingRow(s_penultimate + stride, s_penultimate, d_penultimate + stride, mask[last_row], cols,
            Corners::kDoubleAcrossRows);
    RingColumn(s_penultimate, 1, d_penultimate, stride, mask, 0, rows);
    RingColumn(s_penultimate + last_col, -1, d_penultimate + last_col, stride, mask, last_col,
               rows);
}

}  // namespace numeric
