// Transfer curves of a physical design, the figures of a two-sided curve, and
// mesh convergence studies.
//
// A curve takes the design's angles at any fields from -1 to 1 (fractions of
// full field) by superposition of two solves (angle_solve.h), and at each
// field the resistance by the design's method (current_flow.h): the bounds'
// mean, or current flow, each solve starting from the previous field's
// potential.
//
// The bounds curve at evenly spaced fields (each field within 1e-12 of a
// step of the first to the last) advances every node's (cos 2psi, sin 2psi)
// from one field to the next by a fixed rotation per node instead of taking
// the cosine afresh; every kChunkPoints-th point starts afresh from the
// cosine. Its resistances differ from single evaluations by rounding only
// (about 1e-15 relative); the chunks, not the threads, decide which points
// start afresh, so the result is the same on any number of threads.
//
// Figures of a curve (fields ascending, the first at most 0 and the last at
// least 0), in double:
//   sensitivity at a point  (R[k+1] - R[k-1]) / (H[k+1] - H[k-1]) inside,
//                           one-sided at the two ends; Ohm per full field
//   R(h), S(h) between points   linear interpolation of R and of the points'
//                           sensitivities
//   resistance_at_zero_ohm  R(0)
//   resistance_at_min_field_ohm, resistance_at_max_field_ohm
//                           R at the first and the last field
//   delta_r_percent         (R(last) - R(first)) / R(0) * 100
//   swing_percent           (max R - min R) / R(0) * 100
//   sensitivity_at_zero_ohm S(0): the central difference where 0 is an inner
//                           point, else interpolated between the two points
//                           around 0 (one-sided where 0 is an end)
//   sensitivity_max_ohm     the point sensitivity of largest magnitude, with
//                           its sign; sensitivity_max_field its field (the
//                           first such point)
//   nonlinearity_percent    within the window |H| <= w: the largest |R(H) -
//                           L(H)| over the points inside the window, L the
//                           line through (-w, R(-w)) and (w, R(w)), in percent
//                           of |R(w) - R(-w)|; none when the window holds no
//                           point inside it (|H| < w), reaches beyond the
//                           curve, or the curve has no rise there: |R(w) -
//                           R(-w)| at most kNoRise R(0), the solve's own
//                           precision (an even curve's rise is 1e-14 R(0))
//   linear_range            the largest W, a point's field, such that every
//                           point inside +-W lies within 1 % of |R(W) -
//                           R(-W)| of the line through (-W, R(-W)) and (W,
//                           R(W)); at least the first positive field (the
//                           exact model's linear range, both ways); none
//                           without a positive field whose -W the curve
//                           reaches
//   offset_ohm              R(0) - (max R + min R) / 2; offset_percent the
//                           same in percent of max R - min R (none when 0)
//
// Convergence: a design at cells D, D/2, ..., D/2^(levels-1) (the number of
// cells doubles each level, so the meshes nest), every figure at every level;
// from the finest three values f1, f2, f3 the observed order
// p = log2(|f1 - f2| / |f2 - f3|) and the Richardson estimate
// f3 + (f3 - f2) / (2^p - 1), only where the figure converges smoothly: no
// order (and no estimate) where a difference is within rounding of the
// values (1e-13 of the largest), the differences change sign (not
// converging monotonically), or p < 0.5 (they barely shrink); nor for the
// field of the largest sensitivity, which is one of the curve's fields and
// moves from one to another, not smoothly.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "conduction/current_flow.h"
#include "physical/angle_solve.h"
#include "physical/physical_model.h"
#include "support/run_watch.h"

namespace velmorin {

// Points of a bounds curve from one fresh start to the next: the default 101
// points are four chunks, two on each of two threads.
inline constexpr int kChunkPoints = 26;

// Points of a current-flow curve solved one after another, each from the
// last: chunks of this many run side by side on the cores a curve is given.
inline constexpr int kCurrentChunkPoints = 4;

struct PhysicalPoint {
    double field = 0;
    double resistance_ohm = 0;
    // Bounds: the two bounds (their mean is the resistance).
    double upper_ohm = 0;
    double lower_ohm = 0;
    // Current flow: the currents through the two contacts at 1 V, the
    // solver's iterations and whether it reached its tolerance.
    double current_in_a = 0;
    double current_out_a = 0;
    int iterations = 0;
    bool converged = true;
};

struct CurveOptions {
    // Called after each point in field order; returning false ends the curve
    // there (with the points so far).
    std::function<bool(int k, const PhysicalPoint& point)> each;
    // A point whose angles (and, with current flow, current density) the
    // curve keeps.
    std::optional<int> keep;
    // Threads: 0 for every core of the thread's pool (resource_pool.h; a
    // bounds curve up to two). The result is the same for any number.
    int threads = 0;
    // When set, the curve adds the work of each step to it (step_costs.h:
    // the angle basis, then every point) and, once it is stopped, ends after
    // the step in progress as `each` ends it (stopped, with the points so
    // far; a bounds curve's threads each finish their point).
    RunWatch* watch = nullptr;
};

struct PhysicalCurve {
    Mesh mesh;
    std::vector<PhysicalPoint> points;
    std::vector<double> kept_angles;   // nodes, rad (physical_model.h layout)
    std::vector<double> kept_density;  // (Jx, Jy) per cell, A/m^2 at 1 mA; current flow only
    bool stopped = false;              // `each` ended the curve
};

// `points` fields from `from` to `to`: ((n - 1 - k) from + k to) / (n - 1), so
// the ends are exact and a symmetric range has 0 exactly in its middle when
// n is odd. points >= 2.
std::vector<double> EvenFields(int points, double from = -1, double to = 1);

// The curve of a design on its mesh, or on `mesh`. Requires a design without
// a PhysicalDesignFault. Throws std::bad_alloc when memory runs out.
PhysicalCurve RunPhysicalCurve(const PhysicalDesign& design, std::span<const double> fields,
                               const CurveOptions& options = {});
PhysicalCurve RunPhysicalCurve(const PhysicalDesign& design, const Mesh& mesh,
                               std::span<const double> fields, const CurveOptions& options = {});

// Figures.

// A point within this share of the rise from the line holds the linear
// range.
inline constexpr double kLinearTolerance = 0.01;

// A rise of R across the window at most this share of R(0) is no rise.
inline constexpr double kNoRise = 1e-10;

struct PhysicalMetrics {
    double resistance_at_zero_ohm = 0;
    double resistance_at_min_field_ohm = 0;
    double resistance_at_max_field_ohm = 0;
    double delta_r_percent = 0;
    double swing_percent = 0;
    double sensitivity_at_zero_ohm = 0;
    double sensitivity_max_ohm = 0;
    double sensitivity_max_field = 0;
    std::optional<double> nonlinearity_percent;
    std::optional<double> linear_range;
    double offset_ohm = 0;
    std::optional<double> offset_percent;
};

// The figures of a curve, or nullopt when it has fewer than two points,
// fields not strictly ascending, or does not reach 0; window w > 0.
[[nodiscard]] std::optional<PhysicalMetrics> PhysicalMetricsOf(std::span<const PhysicalPoint> curve,
                                                               double window = kDefaultWindow);

// Every figure by name, in output order.
struct FigureForm {
    std::string_view name;  // "resistance_at_zero_ohm", as the member
    std::optional<double> (*value)(const PhysicalMetrics&);
    bool smooth = true;  // converges with the mesh (not one of the curve's fields)
};
std::span<const FigureForm> PhysicalFigures();

// Mesh convergence.
inline constexpr int kMinLevels = 3;
inline constexpr int kDefaultLevels = 3;

struct ObservedOrder {
    std::optional<double> order;
    std::optional<double> richardson;
};

// A smooth figure's differences exceed this share of its values, and its
// order is at least kMinObservedOrder.
inline constexpr double kConvergenceNoise = 1e-13;
inline constexpr double kMinObservedOrder = 0.5;

// From three values at cells D, D/2, D/4 (coarse to fine).
ObservedOrder ObservedOrderOf(double coarse, double middle, double fine);

struct FigureConvergence {
    std::string_view name;
    std::vector<std::optional<double>> values;  // per level, coarsest first
    ObservedOrder observed;                     // from the finest three
};

struct ConvergenceStudy {
    std::vector<Mesh> meshes;                // per level, coarsest first
    std::vector<FigureConvergence> figures;  // PhysicalFigures() order
    bool stopped = false;
};

// The design's own mesh refined `levels - 1` times must be free of faults:
// CheckConvergenceStudy says so for the finest mesh.
[[nodiscard]] PhysicalDesignFault CheckConvergenceStudy(const PhysicalDesign& design, int levels);

// Runs the design at every level (each level's curve at `fields`); `each`
// (level, point, the point) may stop it, and so may `watch` (CurveOptions).
// levels >= kMinLevels.
ConvergenceStudy StudyConvergence(
    const PhysicalDesign& design, std::span<const double> fields, int levels = kDefaultLevels,
    double window = kDefaultWindow,
    const std::function<bool(int level, int k, const PhysicalPoint& point)>& each = {},
    RunWatch* watch = nullptr);

}  // namespace velmorin
