#include "design/metrics.h"

#include <array>
#include <cmath>

#include "numeric/grid.h"
#include "support/curve_points.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

constexpr double kLinearTolerance = 0.01;

constexpr std::array<std::string_view, 17> kColumns{
    "bias",
    "rate",
    "sweeps",
    "rows",
    "cols",
    "base",
    "amr",
    "points",
    "resistance_at_zero",
    "resistance_at_full",
    "delta_r_percent",
    "sensitivity_at_zero",
    "sensitivity_max_magnitude",
    "sensitivity_max_field",
    "nonlinearity_percent",
    "linear_range",
    "convergence_last_change",
};

static_assert(kColumns.size() == 8 + kFigureColumns);

std::vector<std::string> ParameterTexts(const DesignCase& c) {
    const Design& d = c.design;
    return {
        ShortestText(d.bias),   ShortestText(d.rate),     std::to_string(d.sweeps),
        std::to_string(d.rows), std::to_string(d.cols),   ShortestText(d.base),
        ShortestText(d.amr),    std::to_string(c.points),
    };
}

// An empty text stands for no value.
std::vector<std::string> FigureTexts(const Metrics& m) {
    return {
        ShortestText(m.resistance_at_zero),
        ShortestText(m.resistance_at_full),
        ShortestText(m.delta_r_percent),
        ShortestText(m.sensitivity_at_zero),
        ShortestText(m.sensitivity_max_magnitude),
        ShortestText(m.sensitivity_max_field),
        m.nonlinearity_percent ? ShortestText(*m.nonlinearity_percent) : std::string(),
        ShortestText(m.linear_range),
        ShortestText(m.convergence_last_change),
    };
}

std::string Joined(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ',';
        line += cells[i];
    }
    return line;
}

}  // namespace

float FieldAtPoint(int k, int points) {
    // The quotient of two integers below 2^32 is never within 2^-64 of a
    // midpoint between singles unless it is one, so rounding it to extended
    // and then to single gives the single nearest the exact quotient.
    return static_cast<float>(numeric::Extended(k) / numeric::Extended(points - 1));
}

std::vector<CurvePoint> TransferCurve(const Design& design, int points) {
    return TransferCurve(design, points, [](int, const Relaxed&) { return true; });
}

std::vector<CurvePoint> TransferCurve(const Design& design, int points, const EachRun& each) {
    std::vector<CurvePoint> curve;
    curve.reserve(points);
    for (int k = 0; k < points; ++k) {
        const Relaxed run = RelaxDesign(design, FieldAtPoint(k, points));
        curve.push_back({run.field, run.resistance, run.last_change});
        if (!each(k, run)) break;
    }
    return curve;
}

std::vector<double> Sensitivity(std::span<const CurvePoint> curve) {
    return PointSensitivities(
        curve.size(), [curve](std::size_t k) { return double{curve[k].field}; },
        [curve](std::size_t k) { return curve[k].resistance; });
}

Metrics MetricsFromCurve(std::span<const CurvePoint> curve) {
    const std::size_t n = curve.size();
    const double r0 = curve.front().resistance;
    const double r1 = curve.back().resistance;
    Metrics m;
    m.resistance_at_zero = r0;
    m.resistance_at_full = r1;
    m.delta_r_percent = (r1 - r0) / r0 * 100;

    const std::vector<double> sensitivity = Sensitivity(curve);
    m.sensitivity_at_zero = sensitivity.front();
    for (std::size_t k = 0; k < n; ++k) {
        if (std::fabs(sensitivity[k]) > m.sensitivity_max_magnitude || k == 0) {
            m.sensitivity_max_magnitude = std::fabs(sensitivity[k]);
            m.sensitivity_max_field = curve[k].field;
        }
    }

    const double full_scale = r1 - r0;
    if (full_scale != 0) {
        double largest = 0;
        for (const CurvePoint& p : curve) {
            const double deviation = (p.resistance - r0) - full_scale * double{p.field};
            largest = std::max(largest, std::fabs(deviation));
        }
        m.nonlinearity_percent = largest / std::fabs(full_scale) * 100;
    }

    // From the top down, the first end point whose line holds every point
    // below it.
    for (std::size_t top = n - 1; top >= 1; --top) {
        const double rise = curve[top].resistance - r0;
        const double tolerance = kLinearTolerance * std::fabs(rise);
        const double top_field = curve[top].field;
        bool within = true;
        for (std::size_t k = 1; k < top && within; ++k) {
            const double deviation =
                (curve[k].resistance - r0) - rise * (double{curve[k].field} / top_field);
            within = std::fabs(deviation) <= tolerance;
        }
        if (within) {
            m.linear_range = curve[top].field;
            break;
        }
    }

    for (const CurvePoint& p : curve)
        m.convergence_last_change = std::max(m.convergence_last_change, p.last_change);
    return m;
}

Metrics DesignMetrics(const DesignCase& design) {
    const std::vector<CurvePoint> curve = TransferCurve(design.design, design.points);
    return MetricsFromCurve(curve);
}

std::span<const std::string_view> MetricsColumns() {
    return kColumns;
}

std::string MetricsCsvHeader() {
    std::string header;
    for (const std::string_view name : kColumns) {
        if (!header.empty()) header += ',';
        header += name;
    }
    return header;
}

std::string ParameterCsvCells(const DesignCase& design) {
    return Joined(ParameterTexts(design));
}

std::string FigureCsvCells(const Metrics& metrics) {
    return Joined(FigureTexts(metrics));
}

OutputTable MetricsTable(const DesignCase& design, const Metrics& metrics) {
    std::vector<std::string> texts = ParameterTexts(design);
    for (std::string& text : FigureTexts(metrics))
        texts.push_back(std::move(text));
    OutputTable table;
    table.reserve(kColumns.size());
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        const auto kind = texts[i].empty() ? OutputEntry::Kind::kNone : OutputEntry::Kind::kNumber;
        table.push_back({std::string(kColumns[i]), kind, std::move(texts[i])});
    }
    return table;
}

OutputEntry ParameterEntry(std::string name, std::string text) {
    using Kind = OutputEntry::Kind;
    const Kind kind = text.empty()                     ? Kind::kNone
                      : !DoubleFromText(text, {}).ok() ? Kind::kWord
                                                       : Kind::kNumber;
    return {std::move(name), kind, std::move(text)};
}

std::string JsonObjectText(const OutputTable& table) {
    std::string json = "{\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OutputEntry& entry = table[i];
        json += "  \"";
        json += entry.name;
        json += "\": ";
        switch (entry.kind) {
            case OutputEntry::Kind::kNone:
                json += "null";
                break;
            case OutputEntry::Kind::kNumber:
                json += entry.text;
                break;
            case OutputEntry::Kind::kWord:
                json += "\"" + entry.text + "\"";
                break;
        }
        json += i + 1 < table.size() ? ",\n" : "\n";
    }
    return json + "}\n";
}

std::string MetricsJson(const DesignCase& design, const Metrics& metrics) {
    return JsonObjectText(MetricsTable(design, metrics));
}

std::string NotSettledText(const Design& design, const Metrics& metrics) {
    return "not settled in " + std::to_string(design.sweeps) +
           " sweeps: the last sweep changed a cell by " +
           ShortestText(metrics.convergence_last_change) + " (more than " +
           ShortestText(kSettledChange) + ")";
}

}  // namespace velmorin
