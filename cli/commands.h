// The output of velmorin-cli's run commands, written to a stream. Numbers use
// a period as the decimal separator whatever the locale.
#pragma once

#include <ostream>
#include <string>

#include "core/design.h"

namespace velmorin::cli {

// The resistance text, then the table of the run, tab-separated: the
// window's 17 rows of 33 cells for the default design, rows + 1 of cols + 1
// for others.
void WriteAnalysis(std::ostream& out, const Design& design, float field);

// The transfer curve: "position,field,resistance" and one line per position
// from 0 to 100.
void WriteSweep(std::ostream& out);

// "" when the picture can show the design's grid, else why not: it is drawn
// for 16 x 32 grids with angles from 0 to 1 (so a bias from 0 to 1).
std::string PictureProblem(const Design& design);

}  // namespace velmorin::cli
