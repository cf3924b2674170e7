#include "inspector/compared_curves.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "design/design_file.h"
#include "inspector/design_fields.h"
#include "inspector/design_texts.h"
#include "support/curve_points.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

SensorDesign DefaultOf(Model model) {
    SensorDesign design;
    design.model = model;
    return design;
}

// The texts of the named parameters, in form order; the stripes of a
// design without them once, as "no stripes".
std::string PartsText(const SensorDesign& design, const std::set<std::string_view>& names,
                      const TypedTexts& typed) {
    std::string text;
    bool no_stripes_said = false;
    for (const DesignParameterForm& form : DesignParameterForms()) {
        if (names.count(form.name) == 0) continue;
        if (IsStripeKey(form.key) && !design.physical.stripes) {
            if (no_stripes_said) continue;
            no_stripes_said = true;
        }
        text += (text.empty() ? "" : ", ") + ParameterText(design, form.key, typed);
    }
    return text;
}

std::string ModelWord(Model model) {
    return std::string(ModelName(model));
}

// A design file's JSON on one line: its lines joined by spaces (JSON texts
// hold no line breaks of their own).
std::string OneLineJson(const SensorDesign& design, const TypedTexts& typed) {
    std::istringstream lines(TypedDesignJson(design, typed));
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        joined += (joined.empty() ? "" : " ") + line.substr(start);
    }
    return joined;
}

std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string FieldText(Model model, double field) {
    return model == Model::kExact ? ShortestText(static_cast<float>(field)) : ShortestText(field);
}

// Sensitivity at point k, as the metrics take it.
double PointSensitivity(std::span<const SensorPoint> p, std::size_t k) {
    return velmorin::PointSensitivity(
        p.size(), k, [p](std::size_t i) { return p[i].field; },
        [p](std::size_t i) { return p[i].resistance; });
}

}  // namespace

std::string ValueText(const SensorDesign& design, DesignKey key, const TypedTexts& typed) {
    const std::string_view unit = DesignUnit(key);
    const auto it = typed.find(key);
    const std::string text = it != typed.end() ? it->second : DesignText(design, key);
    // A typed text that is more than a number names its unit itself.
    if (it != typed.end() && !DoubleFromText(text, {}).ok()) return text;
    return text + (unit.empty() ? "" : " " + std::string(unit));
}

std::string ParameterText(const SensorDesign& design, DesignKey key, const TypedTexts& typed) {
    if (IsStripeKey(key) && !design.physical.stripes) return "no stripes";
    std::string name(DesignParameterOf(key).name);
    std::replace(name.begin(), name.end(), '-', ' ');
    return name + " " + ValueText(design, key, typed);
}

std::string DesignSummary(const SensorDesign& design, const TypedTexts& typed) {
    if (design.model == Model::kExact && design == SensorDesign{}) return "the window's design";
    const std::vector<std::string_view> names = Differences(design, DefaultOf(design.model));
    const std::string parts = PartsText(design, {names.begin(), names.end()}, typed);
    if (parts.empty()) {
        return design.model == Model::kExact
                   ? "exact model, the window's parameters"
                   : ModelWord(design.model) + " model, default parameters";
    }
    return ModelWord(design.model) + " model: " + parts;
}

namespace {

// What tells a design apart from others of its model, in form order: the
// parameters that differ, but of the stripes only "stripes" or "no stripes"
// where others have them or not, and the stripe parameters that differ
// between designs that both have stripes.
std::string ShortPartsText(const SensorDesign& design, const TypedTexts& typed,
                           std::span<const DesignCurve* const> others) {
    std::set<std::string_view> names;
    bool stripes_differ = false;
    for (const DesignCurve* other : others) {
        if (other->design.model != design.model) continue;
        const bool both_striped = design.physical.stripes && other->design.physical.stripes;
        stripes_differ |= design.physical.stripes != other->design.physical.stripes;
        for (const std::string_view name : Differences(design, other->design)) {
            if (both_striped || !IsStripeKey(FindDesignParameter(name)->key)) names.insert(name);
        }
    }
    std::string text;
    bool stripes_said = !stripes_differ;
    for (const DesignParameterForm& form : DesignParameterForms()) {
        if (IsStripeKey(form.key) && !stripes_said) {
            stripes_said = true;
            text += (text.empty() ? "" : ", ") +
                    std::string(design.physical.stripes ? "stripes" : "no stripes");
        }
        if (names.count(form.name) == 0) continue;
        text += (text.empty() ? "" : ", ") + ParameterText(design, form.key, typed);
    }
    return text;
}

}  // namespace

std::vector<std::string> CurveLabels(std::span<const DesignCurve* const> curves) {
    const bool mixed = std::any_of(curves.begin(), curves.end(), [&curves](const DesignCurve* c) {
        return c->design.model != curves.front()->design.model;
    });
    std::vector<std::string> labels;
    labels.reserve(curves.size());
    for (const DesignCurve* curve : curves) {
        std::string label;
        if (curve->window) {
            label = "window's design";
        } else {
            label = ShortPartsText(curve->design, curve->typed, curves);
            if (mixed && !label.empty()) label = ModelWord(curve->design.model) + ": " + label;
            if (label.empty()) label = ModelWord(curve->design.model) + " model";
        }
        labels.push_back(std::move(label));
    }
    // The same text twice: counted from the second on.
    std::map<std::string, int> seen;
    for (std::string& label : labels) {
        const int count = ++seen[label];
        if (count > 1) label += " (" + std::to_string(count) + ")";
    }
    for (std::size_t n = 0; n < curves.size(); ++n) {
        if (curves[n]->partial) labels[n] += " (partial)";
    }
    return labels;
}

std::vector<SensorPoint> BranchOf(const DesignCurve& curve, bool down) {
    std::vector<SensorPoint> branch;
    for (std::size_t k = 0; k < curve.points.size() && k < curve.down.size(); ++k) {
        if (curve.down[k] == down) branch.push_back(curve.points[k]);
    }
    std::stable_sort(branch.begin(), branch.end(),
                     [](const SensorPoint& a, const SensorPoint& b) { return a.field < b.field; });
    return branch;
}

std::string ComparedCurvesCsv(std::span<const DesignCurve* const> curves) {
    const std::vector<std::string> labels = CurveLabels(curves);
    std::string text;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const bool ohms = curves[c]->design.model != Model::kExact;
        text += "# " + labels[c] + ": " + (ohms ? "resistance in ohms" : "normalized resistance") +
                (curves[c]->Loop() ? ", fields in kA/m" : "") + ", design " +
                OneLineJson(curves[c]->design, curves[c]->typed) + "\n";
    }
    // A column per curve, a loop's per branch.
    struct Column {
        std::string label;
        Model model;
        std::vector<SensorPoint> points;
    };
    std::vector<Column> columns;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const Model model = curves[c]->design.model;
        if (!curves[c]->Loop()) {
            columns.push_back({labels[c], model, curves[c]->points});
            continue;
        }
        for (const bool down : {false, true}) {
            std::vector<SensorPoint> branch = BranchOf(*curves[c], down);
            if (!branch.empty())
                columns.push_back({labels[c] + (down ? " (down)" : " (up)"), model, branch});
        }
    }
    text += "field";
    for (const Column& column : columns)
        text += "," + CsvCell(column.label);
    text += "\n";

    // Rows by field text, ascending by value; each column's value in its
    // cell.
    struct Row {
        double field;
        std::vector<std::string> cells;
    };
    std::map<std::string, Row> rows;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (const SensorPoint& point : columns[c].points) {
            const std::string field = FieldText(columns[c].model, point.field);
            auto [at, added] = rows.try_emplace(field, Row{point.field, {}});
            at->second.cells.resize(columns.size());
            at->second.cells[c] = ShortestText(point.resistance);
        }
    }
    std::vector<std::pair<std::string, Row>> ordered(rows.begin(), rows.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second.field < b.second.field; });
    for (const auto& [field, row] : ordered) {
        text += field;
        for (const std::string& cell : row.cells)
            text += "," + cell;
        text += "\n";
    }
    return text;
}

std::optional<double> ResistanceAtZero(std::span<const SensorPoint> points) {
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k].field == 0) return points[k].resistance;
        if (k > 0 && points[k - 1].field < 0 && points[k].field > 0) {
            const SensorPoint& a = points[k - 1];
            const SensorPoint& b = points[k];
            return a.resistance +
                   (b.resistance - a.resistance) * (0 - a.field) / (b.field - a.field);
        }
    }
    return std::nullopt;
}

std::optional<double> SensitivityAt(std::span<const SensorPoint> points, double field) {
    return LinearAt(
        points.size(), [points](std::size_t k) { return points[k].field; },
        [points](std::size_t k) { return PointSensitivity(points, k); }, field);
}

}  // namespace velmorin
