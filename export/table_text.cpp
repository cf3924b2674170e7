#include "export/table_text.h"

#include <sstream>
#include <utility>

#include "support/number_text.h"

namespace velmorin {

void WriteTable(std::ostream& out, const Relaxed& run, char separator) {
    std::string text;
    for (int j = 0; j < run.grid.cols; ++j) {
        text.push_back(separator);
        text.append(TextFromInt(j));
    }
    text.push_back('\n');
    out << text;
    for (int i = 0; i < run.grid.rows; ++i) {
        text = TextFromInt(i);
        for (int j = 0; j < run.grid.cols; ++j) {
            text.push_back(separator);
            text.append(TextFromFloat(run.grid.At(i, j)));
        }
        text.push_back('\n');
        out << text;
    }
}

std::string TableText(const Relaxed& run, char separator) {
    std::ostringstream text;
    WriteTable(text, run, separator);
    return std::move(text).str();
}

std::string TableText(const TableTexts& table, char separator) {
    std::string text;
    for (const auto& row : table.cell) {
        for (int col = 0; col < kTableCols; ++col) {
            if (col > 0) text.push_back(separator);
            text.append(row[col]);
        }
        text.push_back('\n');
    }
    return text;
}

std::string SweepText(const CurveTable& curve) {
    std::string text = "position,field,resistance\n";
    for (int position = kMinPosition; position <= kMaxPosition; ++position) {
        const PositionFigures& row = curve.AtPosition(position);
        text.append(TextFromInt(position));
        text.push_back(',');
        text.append(TextFromFloat(row.field));
        text.push_back(',');
        text.append(TextFromFloat(row.resistance));
        text.push_back('\n');
    }
    return text;
}

}  // namespace velmorin
