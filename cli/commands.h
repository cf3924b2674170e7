// The output of velmorin-cli's subcommands, written to a stream. Numbers use
// a period as the decimal separator whatever the locale.
#pragma once

#include <ostream>
#include <string>

#include "cli/picture_file.h"
#include "core/curve_table.h"
#include "core/design.h"

namespace velmorin::cli {

// The table of a run: a line of the column numbers after an empty corner,
// then one line per grid row, row 0 first, headed by its number; cells
// separated by `separator` (a tab as `analyze` prints it, a comma for
// `table`'s CSV), numbers with a period. Written row by row, so a large grid
// needs no whole text in memory.
void WriteTable(std::ostream& out, const Relaxed& run, char separator);
std::string TableText(const Relaxed& run, char separator);

// Texts of the window's table, row 0 first, cells separated by `separator`,
// each row ended by a newline (the never-written corner is empty).
std::string TableText(const TableTexts& table, char separator);

// The resistance text, then the table of the run, tab-separated: the
// window's 17 rows of 33 cells for the default design, rows + 1 of cols + 1
// for others.
void WriteAnalysis(std::ostream& out, const Design& design, float field);

// The transfer curve: "position,field,resistance" and one line per position
// from 0 to 100.
void WriteSweep(std::ostream& out);
std::string SweepText(const CurveTable& curve);

// "" when the picture can show the design's grid, else why not: it is drawn
// for 16 x 32 grids with angles from 0 to 1 (so a bias from 0 to 1).
std::string PictureProblem(const Design& design);

// The field picture of a design's run at a field, written as a PNG. Needs a
// design without a PictureProblem. Returns an empty string, or a one-line
// reason when the file cannot be written.
std::string WritePicture(const std::string& path, const Design& design, float field,
                         const PaletteBytes& palette);

}  // namespace velmorin::cli
