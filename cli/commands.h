// The output of velmorin-cli's subcommands, written to a stream. Numbers use
// a period as the decimal separator whatever the locale.
#pragma once

#include <ostream>
#include <string>

#include "app/core/design.h"
#include "cli/picture_file.h"

namespace velmorin::cli {

// The resistance text, then the table rows, row 0 first, each as its cell
// texts separated by tabs: the window's 17 rows of 33 cells for the default
// design, rows + 1 of cols + 1 for others (the never-written corner is
// empty). Written row by row, so a large grid needs no whole text in memory.
void WriteAnalysis(std::ostream& out, const Design& design, float field);

// The transfer curve: "position,field,resistance" and one line per position
// from 0 to 100.
void WriteSweep(std::ostream& out);

// "" when the picture can show the design's grid, else why not: it is drawn
// for 16 x 32 grids with angles from 0 to 1 (so a bias from 0 to 1).
std::string PictureProblem(const Design& design);

// The field picture of a design's run at a field, written as a PNG. Needs a
// design without a PictureProblem. Returns an empty string, or a one-line
// reason when the file cannot be written.
std::string WritePicture(const std::string& path, const Design& design, float field,
                         const PaletteBytes& palette);

}  // namespace velmorin::cli
