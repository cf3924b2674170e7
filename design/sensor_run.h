// Runs of a design of either model (sensor_design.h): one field, a transfer
// curve, the metrics, for the command line, the Inspector and the Python
// module alike.
//
// Fields are fractions of full field: from 0 to 1 in the exact model (read
// as the single nearest, as the window's positions are), from -1 to 1 in the
// physical model (doubles). A field of the exact model is passed as a double
// that holds a single exactly. The micromagnetic model's fields are in A/m
// (texts in kA/m unless their unit says otherwise), and its runs are curves
// along the design's path (RunDesignLoop): a state there depends on the
// fields before it, so RunSensor and RunSensorCurve take the other models
// only.
//
// Resistance: the exact model's bounds estimate is the window's own
// (numeric/resistance.h) on the grid of singles, in the model's units (cells
// of unit size, base the resistivity). Current flow in the exact model is the
// physical model's solver (current_flow.h) on the same grid: nodes at unit
// spacing, unit thickness, rho_perp = base, d_rho = amr. Physical
// resistances are in ohms.
//
// The exact model with its own method (bounds) runs exactly as before, to
// the bit; everything else is new.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "design/metrics.h"
#include "design/sensor_design.h"
#include "exact/run.h"
#include "micromagnetic/loop_figures.h"
#include "micromagnetic/sensor_loop.h"
#include "physical/physical_curve.h"

namespace velmorin {

// The exact model's fields and the physical model's.
inline constexpr double kExactFieldLow = 0;
inline constexpr double kPhysicalFieldLow = -1;
inline constexpr double kFieldHigh = 1;

double LowestField(Model model);

// A field of the model from its text, as --field, --from and --to read it:
// the exact model's from 0 to 1, the single nearest the decimal
// (FieldFromDecimal: "0.37" is position 63's field); the physical model's
// from -1 to 1, the double nearest. Or why not, to follow the text ("is
// outside 0 to 1").
Checked<double> FieldFromText(Model model, std::string_view text);

struct SensorRun {
    Model model = Model::kExact;
    double field = 0;
    double resistance = 0;  // exact: the model's units; physical: ohms
    Mesh mesh;              // the nodes (the exact model: rows x cols at unit spacing)
    Relaxed exact;          // the exact model's run (its grid of singles)
    std::vector<double>
        angles;  // the physical model's angles, rad per node (physical_model.h layout)
    // With current flow: (Jx, Jy) per cell at a sense current of 1 mA
    // (current_flow.h); empty with the bounds.
    std::vector<double> current_density;
    bool converged = true;  // current flow reached its tolerance
    bool stopped = false;   // its watch stopped it: nothing else here is to be used

    // The angle of node (i, j) in either model.
    double AngleAt(int row, int col) const;
};

// The current density at the nodes, (Jx, Jy) per node (2 rows cols values,
// row by row): the mean of the cells around each node (four inside, two on
// an edge, one at a corner), for a grid shared with the angles. `cells` is a
// run's current_density (2 (rows - 1) (cols - 1) values).
std::vector<double> NodalCurrentDensity(const Mesh& mesh, std::span<const double> cells);

// One run at a field of the design's model. Needs a design that
// CheckSensorDesign takes. Throws std::bad_alloc when memory runs out. With a
// watch (run_watch.h) the run adds its work to it and ends, stopped, at its
// next step once the watch is stopped; so do the curves and metrics below.
SensorRun RunSensor(const SensorDesign& design, double field, RunWatch* watch = nullptr);

// The resistance of an exact run by current flow on its grid; `density`,
// when not empty (2 (rows - 1) (cols - 1) values), receives the current
// density per cell.
CurrentFlow ExactCurrentFlow(const Relaxed& run, const Design& design, CurrentFlowSolver& solver,
                             std::span<double> density = {});

struct SensorPoint {
    double field = 0;
    double resistance = 0;
    double last_change = 0;  // the exact model's last-sweep change; 0 in the physical model
    bool converged = true;   // current flow reached its tolerance
};

// Called after each point in field order; returning false ends the curve.
using EachPoint = std::function<bool(int k, const SensorPoint& point)>;

struct SensorCurve {
    std::vector<SensorPoint> points;
    bool stopped = false;
    bool Converged() const;
};

// `points` fields from `from` to `to`, both ends included: the exact model's
// the single nearest ((n - 1 - k) from + k to) / (n - 1) (formed in extended
// precision; from 0 to 1 exactly the fields of the metrics, FieldAtPoint),
// the physical model's EvenFields.
std::vector<double> FieldsBetween(Model model, double from, double to, int points);

// The fields of the design's metrics: its `points` fields over its model's
// whole range; for the physical model with an even number of points zero
// field added in the middle (points + 1 fields), so H = 0 is always a point
// of its curve.
std::vector<double> MetricsFields(const SensorDesign& design);

// The design's resistance at each field (of its model's range), in order.
SensorCurve RunSensorCurve(const SensorDesign& design, std::span<const double> fields,
                           const EachPoint& each = {}, RunWatch* watch = nullptr);

struct SensorMetrics {
    Model model = Model::kExact;
    Metrics exact;
    PhysicalMetrics physical;
    micromagnetic::LoopFigures micromagnetic;
    bool converged = true;  // every current-flow solve reached its tolerance
    bool stopped = false;
};

// A micromagnetic design's curve along its path (SensorDesign::Range), each
// state relaxed from the one before; `each` sees every point in path order
// and may end the curve; with `keep_states` every point's magnetization is
// kept. Needs a design that CheckSensorDesign takes.
using EachState = std::function<bool(int k, const micromagnetic::StatePoint& point)>;
micromagnetic::SensorLoop RunDesignLoop(const SensorDesign& design, const EachState& each = {},
                                        RunWatch* watch = nullptr, bool keep_states = false);

// The same along any path: `fields` (A/m) in their order
// (micromagnetic::PathThrough).
micromagnetic::SensorLoop RunDesignPath(const SensorDesign& design, std::span<const double> fields,
                                        const EachState& each = {}, RunWatch* watch = nullptr,
                                        bool keep_states = false);

// The figures of the design over MetricsFields (a micromagnetic design:
// over its path, which CheckMetricsRange has let through): for the exact
// model with its own method exactly DesignMetrics(design.ExactCase()).
SensorMetrics MetricsOfDesign(const SensorDesign& design, const EachPoint& each = {},
                              RunWatch* watch = nullptr);

// Output of one design's figures: its parameters (DesignTexts) then its
// figures, as CSV (header and row, no line ends) and as one JSON object
// (ending in a newline). The exact model with its own method writes exactly
// what metrics.h writes.
std::string SensorMetricsCsvHeader(const SensorDesign& design);
std::string SensorMetricsCsvRow(const SensorDesign& design, const SensorMetrics& metrics);
// The parameters' cells of SensorMetricsCsvRow alone.
std::string SensorParameterCsvCells(const SensorDesign& design);
std::string SensorMetricsJson(const SensorDesign& design, const SensorMetrics& metrics);
// The entries of SensorMetricsJson, which writes them (JsonObjectText): the
// parameters' (a word or a vector a word, none for an empty text) then the
// figures'.
OutputTable SensorMetricsTable(const SensorDesign& design, const SensorMetrics& metrics);

// The figures' names of a model, in output order.
std::vector<std::string_view> FigureNames(Model model);

// The warning of a run whose current flow fell short of its tolerance,
// worded once for every front end (the command line writes it after
// "warning: ", the Python module raises it as a RuntimeWarning): "current
// flow did not reach its tolerance (1e-14)" and `where` (" at every field").
std::string UnconvergedText(std::string_view where);

// The same warning as the Inspector words it beside a curve, without the
// tolerance: "current flow did not reach its tolerance at some fields".
std::string UnconvergedSomeFieldsText();

// The `where` of a study's designs that fell short: " at every field of
// design 3", " at every field of designs 1, 4, 7" (the first ten in
// ascending order, then "…").
std::string UnconvergedDesignsText(std::vector<std::size_t> designs);

}  // namespace velmorin
