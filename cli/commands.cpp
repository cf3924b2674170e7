#include "cli/commands.h"

#include "core/curve_table.h"
#include "core/run.h"
#include "core/text.h"
#include "export/table_text.h"

namespace velmorin::cli {

void WriteAnalysis(std::ostream& out, const Design& design, float field) {
    const Relaxed run = RelaxDesign(design, field);
    out << TextFromFloat(run.resistance) + '\n';
    WriteTable(out, run, '\t');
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

}  // namespace velmorin::cli
