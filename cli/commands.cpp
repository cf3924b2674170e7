#include "cli/commands.h"

#include "app/core/analysis.h"
#include "app/core/picture.h"
#include "app/core/text.h"

namespace velmorin::cli {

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

std::string TableText(int position, char separator) {
    return TableText(RunAnalysis(position, ".").table, separator);
}

void WriteAnalysis(std::ostream& out, int position) {
    const Analysis run = RunAnalysis(position, ".");
    out << run.resistance_text + '\n' + TableText(run.table, '\t');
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

void WriteSweep(std::ostream& out) {
    out << SweepText(ComputeCurveTable());
}

std::string WritePicture(const std::string& path, int position, const PaletteBytes& palette) {
    const Relaxed relaxed = RelaxAt(position);
    Picture picture;
    DrawFieldPicture(picture.Rows(), relaxed.grid.Rows());
    return WritePicturePng(path, picture, palette);
}

}  // namespace velmorin::cli
