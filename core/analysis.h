// The analysis run without any window: scroll position -> media field ->
// sensor grids -> 401 biased sweeps -> resistance estimate -> texts.
//
// A sensor grid is 16 rows by 32 columns of single-precision magnetization
// angles in radians, one block row after row, addressed through a row table
// of 16 entries (entry i = block + 32 i). Row 0 is the edge where the media
// field enters (the bottom of the picture, the first data row of the table),
// row 15 the opposite edge, columns 0 and 31 the side edges. The sweeps never
// write the outer rows and columns, so the values stored there first are the
// boundary: the field in row 0, columns 1 to 30, and 0 everywhere else.
// Design studies (design.h) use grids of other sizes, laid out the same way:
// rows x cols cells, entry i = block + cols i.
//
// The numeric table has 33 columns and 17 rows: column 0 and row 0 hold the
// grid's row and column numbers, table cell (j + 1, i + 1) shows grid cell
// (i, j), and the corner (0, 0) is never written.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "numeric/grid.h"

namespace velmorin {

struct SensorGrid {
    static constexpr int kRows = 16;
    static constexpr int kCols = 32;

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

// Constants of the run.
inline constexpr float kFieldOffset = 100.0f;
inline constexpr double kFieldScale = 0.01;
inline constexpr float kBias = 1.0f;
inline constexpr float kRate = 0.01f;
inline constexpr float kBase = 1.0f;
inline constexpr float kMagnitude = 0.01f;
inline constexpr int kSweepPairs = 200;
inline constexpr int kSweeps = 2 * kSweepPairs + 1;
inline constexpr int kMinPosition = 0;
inline constexpr int kMaxPosition = 100;

// The field for a scroll position 0..100: (100 - position) times the double
// 0.01 in extended precision, rounded once to single. Position 0 gives 1,
// 100 gives 0, 1 gives 0.9900000095367432.
float MediaFieldFromPosition(int position);

// Grid A and B of a run before the sweeps: zero, with the field in row 0,
// columns 1 to cols - 2.
void SetBoundary(SensorGrid& grid, float field);

// (sweeps - 1) / 2 pairs of sweeps A -> B, B -> A, then one more A -> B; grid
// B holds the result of the last sweep and grid A that of the one before (or
// the start, after a single sweep). The run's schedule is 200 pairs and one:
// 401 sweeps. Both grids have the same shape, at least 3 x 3; sweeps is odd.
void RelaxSchedule(SensorGrid& a, SensorGrid& b, int sweeps = kSweeps, float bias = kBias,
                   float rate = kRate);

inline constexpr int kTableCols = SensorGrid::kCols + 1;
inline constexpr int kTableRows = SensorGrid::kRows + 1;

// Cell texts of the numeric table, by row then column.
struct TableTexts {
    std::array<std::array<std::string, kTableCols>, kTableRows> cell;
    const std::string& At(int col, int row) const { return cell[row][col]; }
};

// Only the numbers of a run: the relaxed grid and the estimate.
struct Relaxed {
    float field = 0;
    SensorGrid grid;  // grid B after the last sweep
    double resistance = 0;
    // The largest change of any cell in the last sweep: max |B - A| over the
    // cells, B after the last sweep and A after the one before.
    double last_change = 0;
};

// The run at the window's parameters (design.h, RelaxDesign with the default
// design).
Relaxed RelaxAt(int position);

// Everything a run shows, computed from the position alone: the numbers and
// their texts.
struct Analysis : Relaxed {
    std::string resistance_text;
    TableTexts table;  // after the fill; the corner cell is empty (never written)
};

// The texts the table holds after the run resets it: the row and column
// numbers and "0" in every data cell (the corner is left empty).
const TableTexts& ResetTableTexts();

// One whole run. The decimal separator is used in every float text.
Analysis RunAnalysis(int position, std::string_view decimal_separator = ".");

}  // namespace velmorin
