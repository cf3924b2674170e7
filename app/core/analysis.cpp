/*
 * Runs the sensor model for one position and prepares its results for display. The position
 * becomes a field, which is written as the boundary of two grids; the grids are relaxed against
 * each other by turns, and the resistance is taken from the second. RelaxAt does the numeric part
 * alone, and RunAnalysis adds the texts.
 */
#include "app/core/analysis.h"

#include "app/core/text.h"
#include "numeric/relax.h"
#include "numeric/resistance.h"

namespace velmorin {

using numeric::Extended;

// One zeroed block holds the cells row after row, and table[i] points at its cell i * kCols. Both
// live on the heap, so the row pointers stay right when ownership is moved, as RelaxAt does with
// its result.
SensorGrid::SensorGrid()
    : block(std::make_unique<float[]>(kRows * kCols)), table(std::make_unique<float*[]>(kRows)) {
    for (int i = 0; i < kRows; ++i)
        table[i] = block.get() + i * kCols;
}

float MediaFieldFromPosition(int position) {
    const Extended difference = Extended{kFieldOffset} - position;  // exact
    return static_cast<float>(difference * Extended{kFieldScale});
}

void SetBoundary(SensorGrid& grid, float field) {
    // Columns 0 and kCols - 2 + 1 are skipped, so the two corners of row 0 keep their value.
    for (int j = 1; j <= SensorGrid::kCols - 2; ++j)
        grid.table[0][j] = field;
}

// Makes 2 * kSweepPairs + 1 calls. The extra one ends the schedule with b in second place, which
// is the grid RelaxAt reads, so the count must stay odd.
void RelaxSchedule(SensorGrid& a, SensorGrid& b) {
    constexpr int rows = SensorGrid::kRows;
    constexpr int cols = SensorGrid::kCols;
    for (int pair = 0; pair < kSweepPairs; ++pair) {
        numeric::RelaxBiased(a.Rows(), b.Rows(), rows, cols, kBias, kRate);
        numeric::RelaxBiased(b.Rows(), a.Rows(), rows, cols, kBias, kRate);
    }
    numeric::RelaxBiased(a.Rows(), b.Rows(), rows, cols, kBias, kRate);
}

Relaxed RelaxAt(int position) {
    SensorGrid a;
    SensorGrid b;
    const float field = MediaFieldFromPosition(position);
    SetBoundary(a, field);
    SetBoundary(b, field);
    RelaxSchedule(a, b);
    const double resistance =
        numeric::NetResistance(b.Rows(), SensorGrid::kRows, SensorGrid::kCols, kBase, kMagnitude);
    return Relaxed{field, std::move(b), resistance};
}

namespace {

// Indices are shifted by one because row 0 and column 0 hold the headers: grid row 0 is titled in
// cell[1][0]. The corner is left alone.
void WriteHeaders(TableTexts& texts) {
    for (int i = 0; i < SensorGrid::kRows; ++i)
        texts.cell[i + 1][0] = TextFromInt(i);
    for (int j = 0; j < SensorGrid::kCols; ++j)
        texts.cell[0][j + 1] = TextFromInt(j);
}

}  // namespace

const TableTexts& ResetTableTexts() {
    // Built on the first call and shared by reference from then on.
    static const TableTexts texts = [] {
        TableTexts t;
        WriteHeaders(t);
        for (int i = 1; i < kTableRows; ++i) {
            for (int j = 1; j < kTableCols; ++j)
                t.cell[i][j] = TextFromFloat(0);
        }
        return t;
    }();
    return texts;
}

Analysis RunAnalysis(int position, std::string_view decimal_separator) {
    Analysis run;
    // Fills the base part first, as the texts below are made from its resistance and grid.
    static_cast<Relaxed&>(run) = RelaxAt(position);
    run.resistance_text = TextFromFloat(run.resistance, decimal_separator);
    WriteHeaders(run.table);
    for (int i = 0; i < SensorGrid::kRows; ++i) {
        for (int j = 0; j < SensorGrid::kCols; ++j) {
            run.table.cell[i + 1][j + 1] = TextFromFloat(run.grid.At(i, j), decimal_separator);
        }
    }
    return run;
}

}  // namespace velmorin
