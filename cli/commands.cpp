#include "cli/commands.h"

#include "app/core/analysis.h"
#include "app/core/picture.h"
#include "app/core/text.h"

namespace velmorin::cli {

void WriteAnalysis(std::ostream& out, int position) {
    const Analysis run = RunAnalysis(position, ".");
    std::string text = run.resistance_text;
    text.push_back('\n');
    for (const auto& row : run.table.cell) {
        for (int col = 0; col < kTableCols; ++col) {
            if (col > 0) text.push_back('\t');
            text.append(row[col]);
        }
        text.push_back('\n');
    }
    out << text;
}

void WriteSweep(std::ostream& out) {
    std::string text = "position,field,resistance\n";
    for (int position = kMinPosition; position <= kMaxPosition; ++position) {
        const Relaxed relaxed = RelaxAt(position);
        text.append(TextFromInt(position));
        text.push_back(',');
        text.append(TextFromFloat(relaxed.field));
        text.push_back(',');
        text.append(TextFromFloat(relaxed.resistance));
        text.push_back('\n');
    }
    out << text;
}

std::string WritePicture(const std::string& path, int position, const PaletteBytes& palette) {
    const Relaxed relaxed = RelaxAt(position);
    Picture picture;
    DrawFieldPicture(picture.Rows(), relaxed.grid.Rows());
    return WritePicturePng(path, picture, palette);
}

}  // namespace velmorin::cli
