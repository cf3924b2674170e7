// What one design does over the whole field range: its transfer curve R(H),
// the sensitivity dR/dH along it, and the figures a sensor designer compares.
//
// The curve has `points` steps from H = 0 to H = 1; point k is at the single
// nearest k / (points - 1). With the default 101 points these are exactly the
// fields of the scroll positions 100 down to 0, so the default design's curve
// is the window's sweep.
//
// Arithmetic of the figures, all in double (each operation rounded):
//   sensitivity  at an inner point (R[k+1] - R[k-1]) / (H[k+1] - H[k-1]), at
//                the ends (R[1] - R[0]) / H[1] and (R[n] - R[n-1]) /
//                (H[n] - H[n-1]), n = points - 1
//   delta_r_percent       (R(1) - R(0)) / R(0) * 100
//   nonlinearity_percent  max over k of |(R[k] - R(0)) - (R(1) - R(0)) H[k]|,
//                         divided by |R(1) - R(0)|, times 100 (end-point line)
//   linear_range          the largest H[m] such that every point k <= m lies
//                         within 0.01 |R[m] - R(0)| of the line through
//                         (0, R(0)) and (H[m], R[m]), deviation measured as
//                         (R[k] - R(0)) - (R[m] - R(0)) (H[k] / H[m]); the
//                         first point H[1] always qualifies
//   convergence_last_change  the largest last-sweep change over the curve
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exact/design.h"
#include "exact/run.h"

namespace velmorin {

// A run above this last-sweep change has not settled in its sweeps.
inline constexpr double kSettledChange = 1e-6;

struct CurvePoint {
    float field = 0;
    double resistance = 0;
    double last_change = 0;  // largest change of any cell in the run's last sweep
};

// The single nearest k / (points - 1), for 0 <= k < points, points >= 2.
float FieldAtPoint(int k, int points);

// One run of the design at each of the `points` fields, in field order.
std::vector<CurvePoint> TransferCurve(const Design& design, int points);

// The same, showing each run to `each` (point k, the run) after its point is
// added; when `each` returns false the curve ends there, with the points so
// far. For callers that want more of each run than its point, or a way to
// stop early.
using EachRun = std::function<bool(int k, const Relaxed& run)>;
std::vector<CurvePoint> TransferCurve(const Design& design, int points, const EachRun& each);

// dR/dH at every point of a curve of at least two points.
std::vector<double> Sensitivity(std::span<const CurvePoint> curve);

struct Metrics {
    double resistance_at_zero = 0;
    double resistance_at_full = 0;
    double delta_r_percent = 0;
    double sensitivity_at_zero = 0;
    double sensitivity_max_magnitude = 0;        // the largest |dR/dH|
    float sensitivity_max_field = 0;             // its first field, in field order
    std::optional<double> nonlinearity_percent;  // none when R(1) = R(0)
    float linear_range = 0;
    double convergence_last_change = 0;

    bool Settled() const { return convergence_last_change <= kSettledChange; }
};

// The figures of a curve of at least two points, from H = 0 to H = 1.
Metrics MetricsFromCurve(std::span<const CurvePoint> curve);

// The warning of a design whose sweeps have not settled, worded once for
// every front end: "not settled in 401 sweeps: the last sweep changed a cell
// by 2.5e-06 (more than 1e-06)".
std::string NotSettledText(const Design& design, const Metrics& metrics);

// TransferCurve, then MetricsFromCurve.
Metrics DesignMetrics(const DesignCase& design);

// Output: the column names of one design's figures, its parameters first
// (DesignParameterForms() order, then the figures); the same names are the JSON
// keys. Numbers are the shortest texts that read back exactly; a missing
// non-linearity is an empty CSV cell and null in JSON.
std::span<const std::string_view> MetricsColumns();
inline constexpr std::size_t kFigureColumns = 9;          // the columns after the parameters
std::string MetricsCsvHeader();                           // no line end
std::string ParameterCsvCells(const DesignCase& design);  // no line end
std::string FigureCsvCells(const Metrics& metrics);       // no line end
std::string MetricsJson(const DesignCase& design, const Metrics& metrics);  // ends in '\n'

// One entry of a design's output, by name: a number (`text` as the writers
// print it: its shortest text that reads back, a parameter's as the design
// holds it), a word (a vector's components apart by spaces too), or no value
// (an empty CSV cell, null in JSON).
struct OutputEntry {
    enum class Kind { kNone, kNumber, kWord };
    std::string name;
    Kind kind = Kind::kNone;
    std::string text;
};
using OutputTable = std::vector<OutputEntry>;

// A parameter's entry from its text: none for "", a number for a text that
// reads as one, else a word.
OutputEntry ParameterEntry(std::string name, std::string text);

// The table as one JSON object, an entry a line in table order (ends in '\n').
std::string JsonObjectText(const OutputTable& table);

// The entries of MetricsJson: MetricsColumns() in order, every one a number
// but a missing non-linearity.
OutputTable MetricsTable(const DesignCase& design, const Metrics& metrics);

}  // namespace velmorin
