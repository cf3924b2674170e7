#include "exact/analysis.h"

#include "support/number_text.h"

namespace velmorin {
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
