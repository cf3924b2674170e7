#include "core/analysis.h"

#include "core/design.h"
#include "core/text.h"
#include "numeric/relax.h"

namespace velmorin {

using numeric::Extended;

SensorGrid::SensorGrid(int rows, int cols)
    : rows(rows),
      cols(cols),
      block(std::make_unique<float[]>(static_cast<std::size_t>(rows) * cols)),
      table(std::make_unique<float*[]>(rows)) {
    for (int i = 0; i < rows; ++i)
        table[i] = block.get() + static_cast<std::size_t>(i) * cols;
}

float MediaFieldFromPosition(int position) {
    const Extended difference = Extended{kFieldOffset} - position;  // exact
    return static_cast<float>(difference * Extended{kFieldScale});
}

void SetBoundary(SensorGrid& grid, float field) {
    for (int j = 1; j <= grid.cols - 2; ++j)
        grid.table[0][j] = field;
}

void RelaxSchedule(SensorGrid& a, SensorGrid& b, int sweeps, float bias, float rate) {
    const int rows = a.rows;
    const int cols = a.cols;
    for (int pair = 0; pair < sweeps / 2; ++pair) {
        numeric::RelaxBiased(a.Rows(), b.Rows(), rows, cols, bias, rate);
        numeric::RelaxBiased(b.Rows(), a.Rows(), rows, cols, bias, rate);
    }
    numeric::RelaxBiased(a.Rows(), b.Rows(), rows, cols, bias, rate);
}

Relaxed RelaxAt(int position) {
    return RelaxDesign(Design{}, MediaFieldFromPosition(position));
}

namespace {

void WriteHeaders(TableTexts& texts) {
    for (int i = 0; i < SensorGrid::kRows; ++i)
        texts.cell[i + 1][0] = TextFromInt(i);
    for (int j = 0; j < SensorGrid::kCols; ++j)
        texts.cell[0][j + 1] = TextFromInt(j);
}

}  // namespace

const TableTexts& ResetTableTexts() {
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
