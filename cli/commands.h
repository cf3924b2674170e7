// The output of velmorin-cli's subcommands, written to a stream. Numbers use
// a period as the decimal separator whatever the locale.
#pragma once

#include <ostream>
#include <string>

#include "app/core/analysis.h"
#include "app/core/curve_table.h"
#include "cli/picture_file.h"

namespace velmorin::cli {

// The resistance text, then the 17 table rows, row 0 first, each as its 33
// cell texts separated by tabs (the never-written corner is empty).
void WriteAnalysis(std::ostream& out, int position);

// The table's rows, row 0 first, each as its 33 cell texts separated by
// `separator` and ended by a newline (the never-written corner is empty).
std::string TableText(const TableTexts& table, char separator);
// The table of the run at a position, with a period as decimal separator:
// comma-separated for `table`, tab-separated as in `analyze`.
std::string TableText(int position, char separator);

// The transfer curve: "position,field,resistance" and one line per position
// from 0 to 100.
void WriteSweep(std::ostream& out);
std::string SweepText(const CurveTable& curve);

// The field picture of the run at a position, written as a PNG. Returns an
// empty string, or a one-line reason when the file cannot be written.
std::string WritePicture(const std::string& path, int position, const PaletteBytes& palette);

}  // namespace velmorin::cli
