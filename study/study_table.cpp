#include "study/study_table.h"

#include <algorithm>
#include <cmath>

#include "bridge/bridge_parameters.h"
#include "design/sensor_design.h"
#include "study/study_merge.h"
#include "support/csv_text.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/text_file.h"

namespace velmorin {
namespace {

// A design's parameter, or one of its bridge's (with its poles).
bool IsParameter(std::string_view name) {
    return FindDesignParameter(name) != nullptr || FindBridgeParameter(name) != nullptr ||
           name == "poles" || name == "pole_angle_deg";
}

// Numbers as the command line writes them, and as a person might edit them.
constexpr DecimalForm kCellDecimal{.plus = true, .negative_zero = true, .tiny_to_zero = true};

constexpr const char* kNotAResult = "is not a study result: ";

std::string At(std::size_t line) {
    return kNotAResult + ("line " + std::to_string(line));
}

bool IsDesignIndex(std::string_view cell) {
    return !cell.empty() && cell.size() <= 18 &&
           std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool StudyTable::Numeric(std::size_t column) const {
    bool any = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r][column].empty()) continue;
        if (!Number(r, column)) return false;
        any = true;
    }
    return any;
}

std::optional<double> StudyTable::Number(std::size_t row, std::size_t column) const {
    const std::string& cell = rows[row][column];
    if (cell.empty()) return std::nullopt;
    const Checked<double> value = DoubleFromText(cell, kCellDecimal);
    if (!value.ok() || !std::isfinite(value.Value())) return std::nullopt;
    return value.Value();
}

std::optional<std::size_t> StudyTable::Column(std::string_view name) const {
    const auto found = std::find(columns.begin(), columns.end(), name);
    if (found == columns.end()) return std::nullopt;
    return static_cast<std::size_t>(found - columns.begin());
}

Checked<StudyTable> StudyTableFromCsv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    StudyTable table;
    bool header = true;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        // A shard's output starts with the line naming its study.
        if (number == 1 && ParseShardLine(line)) continue;
        Checked<std::vector<std::string>> cells = CsvCells(line, {.quoted = true});
        if (!cells.ok()) return Refusal{At(number) + ": " + cells.Reason()};
        if (header) {
            header = false;
            table.columns = cells.Value();
            const auto design = table.Column("design");
            const auto error = table.Column("error");
            if (!design || !error) {
                return Refusal{std::string(kNotAResult) +
                               "its first line names no 'design' and 'error' columns"};
            }
            table.design_column = *design;
            table.error_column = *error;
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                const std::string& name = table.columns[c];
                if (std::find(table.columns.begin(), table.columns.begin() + c, name) !=
                    table.columns.begin() + c) {
                    return Refusal{kNotAResult + ("its first line names the column " +
                                                  QuotedText(name) + " twice")};
                }
                if (c == *design || c == *error) continue;
                (IsParameter(name) ? table.parameters : table.figures).push_back(c);
            }
            continue;
        }
        if (cells.Value().size() != table.columns.size()) {
            return Refusal{At(number) + " has " + std::to_string(cells.Value().size()) +
                           " cells, the first line " + std::to_string(table.columns.size())};
        }
        if (!IsDesignIndex(cells.Value()[table.design_column])) {
            return Refusal{At(number) + " has the design " +
                           QuotedText(cells.Value()[table.design_column]) + ", not a whole number"};
        }
        table.rows.push_back(cells.Value());
    }
    if (header) return Refusal{"is empty"};
    return table;
}

Checked<std::string> ReadStudyResultText(const std::string& path) {
    return ReadTextFile(path, kMaxStudyResultBytes,
                        "is larger than a study result may be (" +
                            std::to_string(kMaxStudyResultBytes >> 20) + " MiB)");
}

StudyPlot PlotOfStudy(const StudyTable& table, std::size_t x_column, std::size_t y_column) {
    StudyPlot plot;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::optional<double> x = table.Number(r, x_column);
        const std::optional<double> y = table.Number(r, y_column);
        if (!table.rows[r][table.error_column].empty() || !x || !y) {
            ++plot.skipped;
            continue;
        }
        plot.points.push_back({*x, *y, r});
    }
    for (const std::size_t p : table.parameters) {
        const auto differs = [&](const StudyPoint& point) {
            return table.rows[point.row][p] != table.rows[plot.points.front().row][p];
        };
        if (!plot.points.empty() && std::any_of(plot.points.begin(), plot.points.end(), differs))
            plot.varying.push_back(p);
    }
    plot.joined = plot.varying.size() == 1 && plot.varying.front() == x_column;
    if (plot.joined) {
        std::stable_sort(plot.points.begin(), plot.points.end(),
                         [](const StudyPoint& a, const StudyPoint& b) { return a.x < b.x; });
    }
    return plot;
}

std::string StudyDesignLabel(const StudyTable& table, const StudyPlot& plot, std::size_t row) {
    const std::vector<std::string>& cells = table.rows[row];
    std::string label = "design " + cells[table.design_column];
    const std::vector<std::size_t>& named = plot.varying.empty() ? table.parameters : plot.varying;
    bool first = true;
    for (const std::size_t p : named) {
        if (cells[p].empty()) continue;
        label += first ? ": " : ", ";
        label += table.columns[p] + " " + cells[p];
        first = false;
    }
    return label;
}

}  // namespace velmorin
