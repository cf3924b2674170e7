#include "support/csv_text.h"

#include <algorithm>

namespace velmorin {
namespace {

// A quoted cell from the quote at `i`, which ends past its closing quote.
Checked<std::string> QuotedCell(std::string_view line, std::size_t& i) {
    std::string cell;
    for (++i;; ++i) {
        if (i >= line.size()) return Refusal{"a quoted cell is not closed"};
        if (line[i] != '"') {
            cell += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            ++i;
        } else {
            ++i;
            break;
        }
    }
    if (i < line.size() && line[i] != ',')
        return Refusal{"a quoted cell goes on after its closing quote"};
    return cell;
}

}  // namespace

std::string_view TrimmedText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

Checked<std::vector<std::string>> CsvCells(std::string_view line, CsvForm form) {
    std::vector<std::string> cells;
    std::size_t i = 0;
    for (;;) {
        if (form.quoted && i < line.size() && line[i] == '"') {
            Checked<std::string> cell = QuotedCell(line, i);
            if (!cell.ok()) return Refusal{cell.Reason()};
            cells.push_back(cell.Value());
        } else {
            const std::size_t end = std::min(line.find(',', i), line.size());
            const std::string_view cell = line.substr(i, end - i);
            cells.emplace_back(form.trimmed ? TrimmedText(cell) : cell);
            i = end;
        }
        if (i >= line.size()) return cells;
        ++i;  // the comma
    }
}

}  // namespace velmorin
