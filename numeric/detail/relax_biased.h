// Internal entry points of the biased sweep, for the tests and the benches.
//
// RelaxBiased computes every cell in double precision, four cells at a time,
// and proves per cell that the double result rounds to the same float as the
// extended-precision formula; the rare cells it cannot prove are recomputed
// with the extended formula. RelaxBiasedExtended is that formula on its own,
// cell after cell: the definition the fast sweep is held to, bit for bit.
#pragma once

#include "numeric/grid.h"

namespace numeric::detail {

// The biased sweep entirely in extended precision, in traversal order.
void RelaxBiasedExtended(RowTable source, RowTable destination, int rows, int cols, float bias,
                         float rate);

// The instruction sets the guarded sweep is built for. Both compute the same
// bits; AVX2 holds four doubles in a register, SSE2 two.
enum class VectorUnit { kSse2, kAvx2 };

// Whether this CPU (and the operating system) runs AVX2 code.
bool CpuHasAvx2();

// The unit RelaxBiased uses: AVX2 where the CPU has it, otherwise SSE2.
VectorUnit FastestVectorUnit();

// The guarded sweep on the given unit (kAvx2 only where CpuHasAvx2()). Writes
// exactly what RelaxBiasedExtended writes and returns how many interior cells
// took the extended formula: the cells the guard could not prove; the rest of
// the sweep once more than about one cell in sixteen needed it; or all of them
// when the call as a whole is outside the proof (source and destination
// overlap, source rows not equally spaced, fewer than four interior columns,
// a bias or rate that is not finite, or a floating-point unit not in its
// default modes).
int RelaxBiasedGuarded(RowTable source, RowTable destination, int rows, int cols, float bias,
                       float rate, VectorUnit unit);

}  // namespace numeric::detail
