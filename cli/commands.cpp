#include "cli/commands.h"

#include "core/analysis.h"
#include "core/picture.h"
#include "core/text.h"

#include <sstream>
#include <utility>

namespace velmorin::cli {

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

void WriteAnalysis(std::ostream& out, const Design& design, float field) {
    const Relaxed run = RelaxDesign(design, field);
    out << TextFromFloat(run.resistance) + '\n';
    WriteTable(out, run, '\t');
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

std::string PictureProblem(const Design& design) {
    if (design.rows != SensorGrid::kRows || design.cols != SensorGrid::kCols) {
        return "the picture is drawn for 16 x 32 grids only, not " + TextFromInt(design.rows) +
               " x " + TextFromInt(design.cols);
    }
    if (!(design.bias >= 0 && design.bias <= 1)) {
        return "the picture is drawn for angles from 0 to 1, so for a bias from 0 to 1, not " +
               ShortestText(design.bias);
    }
    return {};
}

std::string WritePicture(const std::string& path, const Design& design, float field,
                         const PaletteBytes& palette) {
    const Relaxed relaxed = RelaxDesign(design, field);
    Picture picture;
    DrawFieldPicture(picture.Rows(), relaxed.grid.Rows());
    return WritePicturePng(path, picture, palette);
}

}  // namespace velmorin::cli
