#include "export/sensor_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/table_text.h"
#include "micromagnetic/loop_figures.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

// A figure that is not a finite number does not exist: null.
std::string OptionalText(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? ShortestText(*value) : std::string("null");
}

// The cell size of a level in µm: the design's, halved at each level
// (exactly, by a power of two).
double CellMicrometres(const SensorDesign& design, int level) {
    return std::ldexp(design.physical.cell_um, -level);
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

void WriteTable(std::ostream& out, const SensorRun& run, char separator) {
    if (run.model == Model::kExact) {
        WriteTable(out, run.exact, separator);
        return;
    }
    std::string text;
    for (int j = 0; j < run.mesh.cols; ++j) {
        text.push_back(separator);
        text.append(TextFromInt(j));
    }
    text.push_back('\n');
    out << text;
    for (int i = 0; i < run.mesh.rows; ++i) {
        text = TextFromInt(i);
        for (int j = 0; j < run.mesh.cols; ++j) {
            text.push_back(separator);
            text.append(TextFromFloat(run.AngleAt(i, j)));
        }
        text.push_back('\n');
        out << text;
    }
}

std::string CurveCsv(Model model, const SensorCurve& curve) {
    const bool physical = model == Model::kPhysical;
    std::string text = physical ? "field,resistance_ohm\n" : "field,resistance\n";
    for (const SensorPoint& p : curve.points) {
        if (physical) {
            text += ShortestText(p.field) + ',' + ShortestText(p.resistance) + '\n';
        } else {
            text += TextFromFloat(static_cast<float>(p.field)) + ',' + TextFromFloat(p.resistance) +
                    '\n';
        }
    }
    return text;
}

std::string LoopCsv(const micromagnetic::SensorLoop& loop) {
    std::string text =
        "field_ka_m,branch,resistance_ohm,delta_r_percent,mx,my,mz,energy_j,settled\n";
    const double r0 = micromagnetic::ReferenceResistance(loop.points);
    for (const micromagnetic::StatePoint& p : loop.points) {
        text += ShortestText(p.field / 1e3) + ',' +
                (p.branch == magnetics::Branch::kUp ? "up" : "down") + ',' +
                ShortestText(p.resistance_ohm) + ',' +
                ShortestText((p.resistance_ohm - r0) / r0 * 100) + ',' + ShortestText(p.mean.x) +
                ',' + ShortestText(p.mean.y) + ',' + ShortestText(p.mean.z) + ',' +
                ShortestText(p.energy) + ',' + (p.settled ? "1" : "0") + '\n';
    }
    return text;
}

std::string PositionSweepCsv(const SensorCurve& curve) {
    std::string text = "position,field,resistance\n";
    for (int position = kMinPosition; position <= kMaxPosition; ++position) {
        const SensorPoint& p = curve.points[CurveRowFromPosition(position)];
        text += TextFromInt(position) + ',' + TextFromFloat(static_cast<float>(p.field)) + ',' +
                TextFromFloat(p.resistance) + '\n';
    }
    return text;
}

std::string ConvergenceText(const SensorDesign& design, const ConvergenceStudy& study) {
    // A table of texts, then padded to the widest text of each column.
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"cell (um)"});
    // The micromagnetic model counts its cells, the physical model its nodes.
    const int less = design.model == Model::kMicromagnetic ? 1 : 0;
    rows.push_back({less == 1 ? "cells" : "nodes"});
    for (std::size_t level = 0; level < study.meshes.size(); ++level) {
        const Mesh& mesh = study.meshes[level];
        rows[0].push_back(ShortestText(CellMicrometres(design, static_cast<int>(level))));
        rows[1].push_back(std::to_string(mesh.rows - less) + " x " +
                          std::to_string(mesh.cols - less));
    }
    rows[0].insert(rows[0].end(), {"order", "richardson"});
    rows[1].insert(rows[1].end(), {"", ""});
    for (const FigureConvergence& figure : study.figures) {
        std::vector<std::string> row{std::string(figure.name)};
        for (const std::optional<double>& value : figure.values)
            row.push_back(value && std::isfinite(*value) ? ShortestText(*value) : "-");
        row.push_back(figure.observed.order ? FixedText(*figure.observed.order, 2) : "-");
        row.push_back(figure.observed.richardson ? ShortestText(*figure.observed.richardson) : "-");
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? Padded(row[c], widths[c] + 2) : row[c];
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + '\n';
    }
    return text;
}

std::string ConvergenceJson(const SensorDesign& design, const ConvergenceStudy& study) {
    std::string json = "{\n  \"design\": {";
    bool first = true;
    for (const auto& [name, value] : DesignTexts(design)) {
        if (name == "points" || name == "window") continue;
        json += first ? "\n" : ",\n";
        first = false;
        json += "    \"" + std::string(name) + "\": ";
        if (value.empty()) {
            json += "null";
        } else if (!DoubleFromText(value, {}).ok()) {
            json += "\"" + value + "\"";  // a word or a vector
        } else {
            json += value;
        }
    }
    json += "\n  },\n  \"points\": " + std::to_string(design.points);
    if (design.model != Model::kMicromagnetic)
        json += ",\n  \"window\": " + ShortestText(design.window);
    json += ",\n  \"meshes\": [";
    const bool cells = design.model == Model::kMicromagnetic;
    for (std::size_t i = 0; i < study.meshes.size(); ++i) {
        const Mesh& mesh = study.meshes[i];
        json += std::string(i == 0 ? "\n" : ",\n") +
                "    {\"cell_um\": " + ShortestText(CellMicrometres(design, static_cast<int>(i)));
        json += cells ? ", \"cells_x\": " + std::to_string(mesh.cols - 1) +
                            ", \"cells_y\": " + std::to_string(mesh.rows - 1) + "}"
                      : ", \"rows\": " + std::to_string(mesh.rows) +
                            ", \"cols\": " + std::to_string(mesh.cols) + "}";
    }
    json += "\n  ],\n  \"figures\": {";
    for (std::size_t f = 0; f < study.figures.size(); ++f) {
        const FigureConvergence& figure = study.figures[f];
        json += std::string(f == 0 ? "\n" : ",\n") + "    \"" + std::string(figure.name) +
                "\": {\"values\": [";
        for (std::size_t i = 0; i < figure.values.size(); ++i) {
            if (i > 0) json += ", ";
            json += OptionalText(figure.values[i]);
        }
        json += "], \"order\": " + OptionalText(figure.observed.order) +
                ", \"richardson\": " + OptionalText(figure.observed.richardson) + "}";
    }
    return json + "\n  }\n}\n";
}

}  // namespace velmorin
