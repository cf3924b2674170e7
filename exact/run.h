// The run: scroll position -> media field -> two sensor grids with their
// boundary -> the biased sweeps -> the relaxed grid, its resistance estimate
// and its last change. The window's run and every design's go through here;
// their texts are apart (analysis.h).
//
// A sensor grid is 16 rows by 32 columns of single-precision magnetization
// angles in radians, one block row after row, addressed through a row table
// of 16 entries (entry i = block + 32 i). Row 0 is the edge where the media
// field enters (the bottom of the picture, the first data row of the table),
// row 15 the opposite edge, columns 0 and 31 the side edges. The sweeps never
// write the outer rows and columns, so the values stored there first are the
// boundary: the field in row 0, columns 1 to 30, and 0 everywhere else.
// Designs (design.h) use grids of other sizes, laid out the same way: rows x
// cols cells, entry i = block + cols i.
//
// Scroll positions run from 0 (field 1, the top of the bar) to 100 (field 0,
// the bottom); the curve table (curve_table.h), the Inspector's field entry
// and its plot run the other way, in field order. Row k of that order is
// position 100 - k, whose field written with two decimals is k / 100.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "exact/design.h"
#include "numeric/grid.h"
#include "support/run_watch.h"

namespace velmorin {

struct SensorGrid {
    static constexpr int kRows = kWindowRows;
    static constexpr int kCols = kWindowCols;

    SensorGrid() : SensorGrid(kRows, kCols) {}  // every cell +0
    SensorGrid(int rows, int cols);             // every cell +0; rows, cols >= 1
    SensorGrid(const SensorGrid&) = delete;
    SensorGrid& operator=(const SensorGrid&) = delete;
    SensorGrid(SensorGrid&&) noexcept = default;
    SensorGrid& operator=(SensorGrid&&) noexcept = default;

    numeric::RowTable Rows() const { return table.get(); }
    float At(int row, int col) const { return table[row][col]; }

    int rows = kRows;
    int cols = kCols;
    std::unique_ptr<float[]> block;
    std::unique_ptr<float*[]> table;
};

inline constexpr float kFieldOffset = 100.0f;
inline constexpr double kFieldScale = 0.01;
inline constexpr int kMinPosition = 0;
inline constexpr int kMaxPosition = 100;

// The field for a scroll position 0..100: (100 - position) times the double
// 0.01 in extended precision, rounded once to single. Position 0 gives 1,
// 100 gives 0, 1 gives 0.9900000095367432.
float MediaFieldFromPosition(int position);

// The row of a position in field order, and back: row k is position 100 - k.
constexpr int CurveRowFromPosition(int position) {
    return kMaxPosition - position;
}
constexpr int PositionFromCurveRow(int row) {
    return kMaxPosition - row;
}

// The field of a position written with two decimals, (100 - position) / 100
// as the nearest double (MediaFieldFromPosition is the single nearest it),
// and back: the position whose two-decimal field is nearest `field`, for
// fields from 0 to 1.
double DecimalFieldFromPosition(int position);
int PositionFromDecimalField(double field);

// Grid A and B of a run before the sweeps: zero, with the field in row 0,
// columns 1 to cols - 2.
void SetBoundary(SensorGrid& grid, float field);

// (sweeps - 1) / 2 pairs of sweeps A -> B, B -> A, then one more A -> B; grid
// B holds the result of the last sweep and grid A that of the one before (or
// the start, after a single sweep). The run's schedule is 200 pairs and one:
// 401 sweeps. Both grids have the same shape, at least 3 x 3; sweeps is odd.
void RelaxSchedule(SensorGrid& a, SensorGrid& b, int sweeps = kSweeps, float bias = kBias,
                   float rate = kRate);

// The cell updates between two looks at a watch: the watched schedule adds
// its sweeps to the watch and looks at its stop flag after every
// max(1, kWatchedCellUpdates / (2 rows cols)) pairs (256 sweeps of the
// window's grid, a tenth of a millisecond; 2 sweeps of 4096 x 4096, tens of
// milliseconds), never inside a sweep.
inline constexpr std::uint64_t kWatchedCellUpdates = std::uint64_t{1} << 17;

// The same schedule watched (run_watch.h), rows x cols cell updates a sweep.
// The sweeps are the same, so a run that is not stopped ends with the same
// bits. Returns false when the watch was stopped before the last sweep: the
// grids then hold a run cut short. Without a watch it is RelaxSchedule.
[[nodiscard]] bool RelaxSchedule(SensorGrid& a, SensorGrid& b, int sweeps, float bias, float rate,
                                 RunWatch* watch);

// max |b - a| over every cell of two grids of one shape; the difference is
// formed in extended precision, where the difference of two angles of
// similar size is exact.
double LargestChange(const SensorGrid& a, const SensorGrid& b);

// Only the numbers of a run: the relaxed grid and the estimate.
struct Relaxed {
    float field = 0;
    SensorGrid grid;  // grid B after the last sweep
    double resistance = 0;
    // The largest change of any cell in the last sweep: max |B - A| over the
    // cells, B after the last sweep and A after the one before.
    double last_change = 0;
};

// One run of a design at a field: grids rows x cols with the field in row 0,
// columns 1 to cols - 2, `sweeps` biased sweeps, the estimate with base and
// amr, and the largest change of the last sweep. Needs a design that
// CheckDesign takes, its parameters in range.
Relaxed RelaxDesign(const Design& design, float field);

// The same, watched: nothing when the watch was stopped before the run ended.
std::optional<Relaxed> RelaxDesign(const Design& design, float field, RunWatch* watch);

// The run at the window's parameters: RelaxDesign with the default design.
Relaxed RelaxAt(int position);

}  // namespace velmorin
