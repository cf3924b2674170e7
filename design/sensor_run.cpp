#include "design/sensor_run.h"

#include <algorithm>
#include <cmath>

#include "conduction/current_flow.h"
#include "numeric/grid.h"
#include "physical/step_costs.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

using numeric::Extended;

Mesh ExactMesh(const Design& design) {
    return Mesh{design.rows, design.cols, 1.0, 1.0};
}

CellModel ExactCellModel(const Design& design) {
    CellModel model;
    model.mesh = ExactMesh(design);
    model.corners = CellModel::Corners::kMeanTensor;  // a point's angle is its cell's own
    model.rho_perp = design.base;
    model.d_rho = design.amr;
    return model;
}

// The exact model's curve: the runs of the sweeps at each field, their
// resistance by the design's method.
SensorCurve ExactCurve(const SensorDesign& design, std::span<const double> fields,
                       const EachPoint& each, RunWatch* watch) {
    SensorCurve curve;
    curve.points.reserve(fields.size());
    const bool current = design.Method() == ResistanceMethod::kCurrent;
    std::optional<CurrentFlowSolver> solver;
    if (current) solver.emplace(ExactMesh(design.exact), 1.0);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::optional<Relaxed> relaxed =
            RelaxDesign(design.exact, static_cast<float>(fields[k]), watch);
        if (!relaxed) {
            curve.stopped = true;
            break;
        }
        const Relaxed& run = *relaxed;
        SensorPoint point{run.field, run.resistance, run.last_change, true};
        if (current) {
            const CurrentFlow flow = ExactCurrentFlow(run, design.exact, *solver);
            point.resistance = flow.resistance_ohm;
            point.converged = flow.converged;
            if (watch != nullptr) watch->Add(CurrentPointUnits(ExactMesh(design.exact), false));
        }
        curve.points.push_back(point);
        if (each && !each(static_cast<int>(k), point)) {
            curve.stopped = true;
            break;
        }
    }
    return curve;
}

SensorCurve PhysicalSensorCurve(const SensorDesign& design, std::span<const double> fields,
                                const EachPoint& each, RunWatch* watch) {
    CurveOptions options;
    options.watch = watch;
    if (each) {
        options.each = [&each](int k, const PhysicalPoint& p) {
            return each(k, SensorPoint{p.field, p.resistance_ohm, 0, p.converged});
        };
    }
    const PhysicalCurve physical = RunPhysicalCurve(design.Physical(), fields, options);
    SensorCurve curve;
    curve.stopped = physical.stopped;
    curve.points.reserve(physical.points.size());
    for (const PhysicalPoint& p : physical.points)
        curve.points.push_back({p.field, p.resistance_ohm, 0, p.converged});
    return curve;
}

std::vector<PhysicalPoint> PhysicalPoints(const SensorCurve& curve) {
    std::vector<PhysicalPoint> points;
    points.reserve(curve.points.size());
    for (const SensorPoint& p : curve.points)
        points.push_back(PhysicalPoint{.field = p.field, .resistance_ohm = p.resistance});
    return points;
}

std::vector<std::string> Split(const std::string& cells) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = cells.find(',', start);
        parts.push_back(cells.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// The figures' texts of a design's metrics, "" for none.
std::vector<std::string> FigureTexts(const SensorMetrics& m) {
    if (m.model == Model::kExact) return Split(FigureCsvCells(m.exact));
    std::vector<std::string> texts;
    if (m.model == Model::kMicromagnetic) {
        for (const micromagnetic::LoopFigureForm& form : micromagnetic::LoopFigureForms()) {
            const std::optional<double> value = form.value(m.micromagnetic);
            texts.push_back(value ? ShortestText(*value) : std::string());
        }
        return texts;
    }
    for (const FigureForm& form : PhysicalFigures()) {
        const std::optional<double> value = form.value(m.physical);
        // A figure that is not a finite number does not exist: null, or an
        // empty cell.
        texts.push_back(value && std::isfinite(*value) ? ShortestText(*value) : std::string());
    }
    return texts;
}

bool UsesOwnExactOutput(const SensorDesign& design) {
    return design.model == Model::kExact && !design.resistance;
}

}  // namespace

double LowestField(Model model) {
    return model == Model::kExact ? kExactFieldLow : kPhysicalFieldLow;
}

Checked<double> FieldFromText(Model model, std::string_view text) {
    if (model == Model::kMicromagnetic) return MagneticFieldFromText(text);
    if (model == Model::kExact) {
        const Checked<float> field = FieldFromDecimal(text);
        if (!field.ok()) return Refusal{field.Reason()};
        return double{field.Value()};
    }
    const Checked<double> number = DoubleFromText(text, {.plus = true});
    if (!number.ok()) return Refusal{number.Reason()};
    return InRange(number.Value(), kPhysicalFieldLow, kFieldHigh);
}

double SensorRun::AngleAt(int row, int col) const {
    if (model == Model::kExact) return exact.grid.At(row, col);
    return angles[static_cast<std::size_t>(row) * mesh.cols + col];
}

CurrentFlow ExactCurrentFlow(const Relaxed& run, const Design& design, CurrentFlowSolver& solver,
                             std::span<double> density) {
    const CellModel model = ExactCellModel(design);
    std::vector<double> theta(model.mesh.Nodes());
    for (int i = 0; i < run.grid.rows; ++i) {
        for (int j = 0; j < run.grid.cols; ++j)
            theta[static_cast<std::size_t>(i) * run.grid.cols + j] = run.grid.At(i, j);
    }
    std::vector<CellConductivity> sigma(model.mesh.Cells());
    CellConductivities(model, theta, sigma);
    return solver.Solve(sigma, density);
}

std::vector<double> NodalCurrentDensity(const Mesh& mesh, std::span<const double> cells) {
    std::vector<double> nodes(2 * mesh.Nodes(), 0.0);
    const auto cell_cols = static_cast<std::size_t>(mesh.cols - 1);
    for (int i = 0; i < mesh.rows; ++i) {
        for (int j = 0; j < mesh.cols; ++j) {
            double jx = 0;
            double jy = 0;
            int around = 0;
            for (int ci = i - 1; ci <= i; ++ci) {
                for (int cj = j - 1; cj <= j; ++cj) {
                    if (ci < 0 || cj < 0 || ci >= mesh.rows - 1 || cj >= mesh.cols - 1) continue;
                    const std::size_t k = static_cast<std::size_t>(ci) * cell_cols + cj;
                    jx += cells[2 * k];
                    jy += cells[2 * k + 1];
                    ++around;
                }
            }
            const std::size_t n = static_cast<std::size_t>(i) * mesh.cols + j;
            nodes[2 * n] = jx / around;
            nodes[2 * n + 1] = jy / around;
        }
    }
    return nodes;
}

SensorRun RunSensor(const SensorDesign& design, double field, RunWatch* watch) {
    SensorRun run;
    run.model = design.model;
    run.field = field;
    if (design.model == Model::kExact) {
        std::optional<Relaxed> relaxed =
            RelaxDesign(design.exact, static_cast<float>(field), watch);
        if (!relaxed) {
            run.stopped = true;
            return run;
        }
        run.exact = std::move(*relaxed);
        run.mesh = ExactMesh(design.exact);
        run.resistance = run.exact.resistance;
        if (design.Method() == ResistanceMethod::kCurrent) {
            CurrentFlowSolver solver(run.mesh, 1.0);
            run.current_density.resize(2 * run.mesh.Cells());
            const CurrentFlow flow =
                ExactCurrentFlow(run.exact, design.exact, solver, run.current_density);
            run.resistance = flow.resistance_ohm;
            run.converged = flow.converged;
            if (watch != nullptr) watch->Add(CurrentPointUnits(run.mesh, false));
        }
        return run;
    }
    CurveOptions options;
    options.keep = 0;
    options.watch = watch;
    const double fields[] = {field};
    PhysicalCurve curve = RunPhysicalCurve(design.Physical(), fields, options);
    if (curve.stopped) {
        run.stopped = true;
        return run;
    }
    run.mesh = curve.mesh;
    run.resistance = curve.points.front().resistance_ohm;
    run.converged = curve.points.front().converged;
    run.angles = std::move(curve.kept_angles);
    run.current_density = std::move(curve.kept_density);
    return run;
}

bool SensorCurve::Converged() const {
    return std::all_of(points.begin(), points.end(),
                       [](const SensorPoint& p) { return p.converged; });
}

std::vector<double> FieldsBetween(Model model, double from, double to, int points) {
    if (model == Model::kPhysical) return EvenFields(points, from, to);
    std::vector<double> fields(points);
    const Extended steps = points - 1;
    for (int k = 0; k < points; ++k) {
        const Extended value =
            (Extended(points - 1 - k) * Extended(from) + Extended(k) * Extended(to)) / steps;
        fields[k] = static_cast<float>(value);
    }
    return fields;
}

std::vector<double> MetricsFields(const SensorDesign& design) {
    std::vector<double> fields =
        FieldsBetween(design.model, LowestField(design.model), kFieldHigh, design.points);
    // Zero field is always a point of the physical model's curve: an even
    // number of points gets it added in the middle.
    if (design.model == Model::kPhysical && design.points % 2 == 0)
        fields.insert(fields.begin() + design.points / 2, 0.0);
    return fields;
}

SensorCurve RunSensorCurve(const SensorDesign& design, std::span<const double> fields,
                           const EachPoint& each, RunWatch* watch) {
    if (design.model == Model::kExact) return ExactCurve(design, fields, each, watch);
    return PhysicalSensorCurve(design, fields, each, watch);
}

micromagnetic::SensorLoop RunDesignLoop(const SensorDesign& design, const EachState& each,
                                        RunWatch* watch, bool keep_states) {
    micromagnetic::LoopOptions options;
    options.each = each;
    options.watch = watch;
    options.keep_states = keep_states;
    return micromagnetic::RunSensorLoop(design.Micromagnetic(), design.Range(), options);
}

micromagnetic::SensorLoop RunDesignPath(const SensorDesign& design, std::span<const double> fields,
                                        const EachState& each, RunWatch* watch, bool keep_states) {
    micromagnetic::LoopOptions options;
    options.each = each;
    options.watch = watch;
    options.keep_states = keep_states;
    const micromagnetic::MicromagneticDesign magnetic = design.Micromagnetic();
    return micromagnetic::RunSensorPath(magnetic, micromagnetic::ElementMeshOf(magnetic),
                                        micromagnetic::PathThrough(fields), options);
}

SensorMetrics MetricsOfDesign(const SensorDesign& design, const EachPoint& each, RunWatch* watch) {
    SensorMetrics metrics;
    metrics.model = design.model;
    if (design.model == Model::kMicromagnetic) {
        EachState state_each;
        if (each) {
            state_each = [&each](int k, const micromagnetic::StatePoint& p) {
                return each(k, SensorPoint{p.field, p.resistance_ohm, 0, p.converged});
            };
        }
        const micromagnetic::SensorLoop loop = RunDesignLoop(design, state_each, watch);
        metrics.stopped = loop.stopped;
        for (const micromagnetic::StatePoint& p : loop.points)
            metrics.converged = metrics.converged && p.converged;
        if (loop.stopped) return metrics;
        metrics.micromagnetic =
            micromagnetic::LoopFiguresOf(loop.points,
                                         micromagnetic::FieldDirection(design.Micromagnetic()))
                .value_or(micromagnetic::LoopFigures{});
        return metrics;
    }
    const std::vector<double> fields = MetricsFields(design);
    const SensorCurve curve = RunSensorCurve(design, fields, each, watch);
    metrics.stopped = curve.stopped;
    metrics.converged = curve.Converged();
    if (curve.stopped) return metrics;
    if (design.model == Model::kExact) {
        std::vector<CurvePoint> points;
        points.reserve(curve.points.size());
        for (const SensorPoint& p : curve.points)
            points.push_back({static_cast<float>(p.field), p.resistance, p.last_change});
        metrics.exact = MetricsFromCurve(points);
    } else {
        const std::vector<PhysicalPoint> points = PhysicalPoints(curve);
        metrics.physical = PhysicalMetricsOf(points, design.window).value_or(PhysicalMetrics{});
    }
    return metrics;
}

std::vector<std::string_view> FigureNames(Model model) {
    std::vector<std::string_view> names;
    if (model == Model::kExact) {
        const std::span<const std::string_view> columns = MetricsColumns();
        names.assign(columns.end() - kFigureColumns, columns.end());
    } else if (model == Model::kMicromagnetic) {
        for (const micromagnetic::LoopFigureForm& form : micromagnetic::LoopFigureForms())
            names.push_back(form.name);
    } else {
        for (const FigureForm& form : PhysicalFigures())
            names.push_back(form.name);
    }
    return names;
}

std::string SensorMetricsCsvHeader(const SensorDesign& design) {
    if (UsesOwnExactOutput(design)) return MetricsCsvHeader();
    std::string header;
    for (const auto& [name, text] : DesignTexts(design)) {
        if (!header.empty()) header += ',';
        header += name;
    }
    for (const std::string_view name : FigureNames(design.model))
        header += "," + std::string(name);
    return header;
}

std::string SensorParameterCsvCells(const SensorDesign& design) {
    if (UsesOwnExactOutput(design)) return ParameterCsvCells(design.ExactCase());
    std::string cells;
    bool first = true;
    for (const auto& [name, text] : DesignTexts(design)) {
        if (!first) cells += ',';
        cells += text;
        first = false;
    }
    return cells;
}

std::string SensorMetricsCsvRow(const SensorDesign& design, const SensorMetrics& metrics) {
    if (UsesOwnExactOutput(design))
        return ParameterCsvCells(design.ExactCase()) + ',' + FigureCsvCells(metrics.exact);
    std::string row = SensorParameterCsvCells(design);
    for (const std::string& text : FigureTexts(metrics))
        row += "," + text;
    return row;
}

OutputTable SensorMetricsTable(const SensorDesign& design, const SensorMetrics& metrics) {
    if (UsesOwnExactOutput(design)) return MetricsTable(design.ExactCase(), metrics.exact);
    using Kind = OutputEntry::Kind;
    OutputTable table;
    for (auto& [name, text] : DesignTexts(design))
        table.push_back(ParameterEntry(std::string(name), std::move(text)));
    const std::vector<std::string_view> names = FigureNames(design.model);
    std::vector<std::string> texts = FigureTexts(metrics);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Kind kind = texts[i].empty() ? Kind::kNone : Kind::kNumber;
        table.push_back({std::string(names[i]), kind, std::move(texts[i])});
    }
    return table;
}

std::string SensorMetricsJson(const SensorDesign& design, const SensorMetrics& metrics) {
    return JsonObjectText(SensorMetricsTable(design, metrics));
}

namespace {

constexpr std::string_view kUnconvergedFlow = "current flow did not reach its tolerance";

}  // namespace

std::string UnconvergedText(std::string_view where) {
    std::string text(kUnconvergedFlow);
    text += " (" + ShortestText(kCurrentTolerance) + ")";
    text += where;
    return text;
}

std::string UnconvergedSomeFieldsText() {
    std::string text(kUnconvergedFlow);
    text += " at some fields";
    return text;
}

std::string UnconvergedDesignsText(std::vector<std::size_t> designs) {
    std::sort(designs.begin(), designs.end());
    // A bridge study's design may name itself twice: its metrics and its bridge.
    designs.erase(std::unique(designs.begin(), designs.end()), designs.end());
    std::string which;
    for (std::size_t k = 0; k < designs.size() && k < 10; ++k)
        which += (k == 0 ? "" : ", ") + std::to_string(designs[k]);
    if (designs.size() > 10) which += ", …";
    return " at every field of design" + std::string(designs.size() > 1 ? "s " : " ") + which;
}

}  // namespace velmorin
