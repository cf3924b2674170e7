// Reading comma-separated lines, as study files and study results hold
// them: one reader of cells for every CSV Velmorin reads.
//
// A line is split at every comma. With `quoted`, a cell that starts with a
// double quote runs to the next lone quote, taking commas and doubled quotes
// ("") as a quote into the cell; a cell quoted but not closed on its line,
// or going on after its closing quote, is refused. Without it, quotes are
// characters like any other. With `trimmed`, spaces and tabs around each
// cell are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/checked.h"

namespace velmorin {

struct CsvForm {
    bool quoted = false;
    bool trimmed = false;
};

// The cells of one line (without its line end), or why it cannot be split:
// "a quoted cell is not closed", "a quoted cell goes on after its closing
// quote".
Checked<std::vector<std::string>> CsvCells(std::string_view line, CsvForm form);

// The text without spaces and tabs at either end.
std::string_view TrimmedText(std::string_view text);

}  // namespace velmorin
