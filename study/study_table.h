// A study's result as velmorin-cli study writes it, read back for plotting:
// a header naming the columns, then one row per design.
//
//   design,bias,rate,...,points,resistance_at_zero,...,error
//   0,0.5,0.01,...,101,2.0194,...,
//   1,0.8,0.01,...,101,,...,"the reason"
//
// The columns are read by their names, so a study of either model (or of a
// later one) reads alike: "design" is the design's index, "error" its
// reason for having no figures (empty when it ran), the names of
// DesignParameterForms() and of the bridge's (BridgeParameterForms(), poles
// and pole_angle_deg) are parameters, and every other column is a figure.
// Cells are separated by commas; a cell in double quotes may hold commas
// and doubled quotes (""). Lines may end in CRLF, empty lines are skipped,
// a UTF-8 byte order mark before the header is ignored, and so is the line
// a shard's output starts with (study_merge.h).
//
// A text is refused, in one line to follow the file's name ("is empty", "is
// not a study result: line 3 has 5 cells, the first line 19"), when it has
// no header with "design" and "error" columns, when a row has more or fewer
// cells than the header, when a design cell is not a whole number, or when
// a quote is not closed on its line. Cells are otherwise kept as they are: a column is numeric when
// every one of its non-empty cells is a finite decimal number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/checked.h"

namespace velmorin {

// Study results may be large, but not without bound: 128 MiB is about
// half a million designs.
inline constexpr std::size_t kMaxStudyResultBytes = std::size_t{128} << 20;

struct StudyTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;  // each as many cells as columns
    std::size_t design_column = 0;
    std::size_t error_column = 0;
    std::vector<std::size_t> parameters;  // in header order
    std::vector<std::size_t> figures;     // in header order

    // Every non-empty cell of the column a finite decimal number (and at
    // least one such cell).
    bool Numeric(std::size_t column) const;
    // The cell as a number, or none when it is empty or not a number.
    std::optional<double> Number(std::size_t row, std::size_t column) const;
    // The index of the column named `name`, or none.
    std::optional<std::size_t> Column(std::string_view name) const;
};

Checked<StudyTable> StudyTableFromCsv(std::string_view text);

// The text of a study result file: a regular file of at most
// kMaxStudyResultBytes (text_file.h), or why not.
Checked<std::string> ReadStudyResultText(const std::string& path);

// One metric against one parameter: the rows that have both numbers and no
// error, in file order.
struct StudyPoint {
    double x = 0;
    double y = 0;
    std::size_t row = 0;
};

struct StudyPlot {
    std::vector<StudyPoint> points;
    // Rows left out: with an error, or without a number in either column.
    std::size_t skipped = 0;
    // The parameter columns whose cells differ among the plotted rows.
    std::vector<std::size_t> varying;
    // Only the x parameter varies: the points are one curve, joined in x
    // order (sorted by x, file order among equal x).
    bool joined = false;
};

StudyPlot PlotOfStudy(const StudyTable& table, std::size_t x_column, std::size_t y_column);

// The design of a row, for the plot's tooltip: "design 3: bias 0.8, rate
// 0.02": its index and the parameters that vary among the plotted rows, or
// every parameter when none does.
std::string StudyDesignLabel(const StudyTable& table, const StudyPlot& plot, std::size_t row);

}  // namespace velmorin
