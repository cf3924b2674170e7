// Transfer curves of designs as the Inspector shows and compares them: the
// curve it shows now and the curves pinned beside it, their legend texts,
// and the CSV of all of them.
//
// Legend texts name what tells a curve apart from the others of its model:
// the parameters that differ (design/sensor_design.h Differences), each with
// its value and unit ("cell 0.025 µm, resistance bounds"); the window's own
// design is "window's design". Among curves of both models each text starts
// with its model ("physical: ..."). Curves of one design are told apart by a
// count: "bias 0.5 (2)".
//
// Numbers are written with a period whatever the locale, as the command
// line writes them.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "design/sensor_design.h"
#include "design/sensor_run.h"

namespace velmorin {

// The texts of a design's parameters as the user typed them (in the core's
// form: a period for the decimal separator), for those typed; "45 deg" is
// shown as "45 deg" wherever the design is named or saved.
using TypedTexts = std::map<DesignKey, std::string>;

struct DesignCurve {
    SensorDesign design;
    bool window = false;  // the window's design, from its curve table
    // Field order; a micromagnetic design's loop in the order of its path,
    // its fields in kA/m, with `down` saying which points lie on a falling
    // branch (empty for the other models).
    std::vector<SensorPoint> points;
    TypedTexts typed;
    bool partial = false;  // stopped before every field was computed
    std::vector<bool> down;

    bool Loop() const { return design.model == Model::kMicromagnetic; }
};

// A loop's points of one branch (falling: `down`), fields ascending.
std::vector<SensorPoint> BranchOf(const DesignCurve& curve, bool down);

// A curve kept to compare with, and the style it is drawn in.
struct PinnedCurve {
    DesignCurve curve;
    // One of the plot's pinned styles (views/transfer_plot.h PlotPen), kept
    // while it is pinned.
    int style = 0;
};

// A value as the user typed it, for showing: with the parameter's unit
// after a plain number ("0.5 rad"), as typed where it names its own unit
// ("45 deg"); without a typed text, the design's value in its unit.
std::string ValueText(const SensorDesign& design, DesignKey key, const TypedTexts& typed = {});

// "cell 0.025 µm", "resistance bounds", "rows 20", "bias angle 45 deg"; for
// the stripe parameters of a design without stripes, "no stripes".
std::string ParameterText(const SensorDesign& design, DesignKey key, const TypedTexts& typed = {});

// A design in a few words: its model and what differs from that model's
// defaults ("physical model: cell 0.025 µm"; "exact model: bias 0.5"), or
// "the window's design" for the window's.
std::string DesignSummary(const SensorDesign& design, const TypedTexts& typed = {});

// The legend text of each curve, in order.
std::vector<std::string> CurveLabels(std::span<const DesignCurve* const> curves);

// Every curve in one CSV: a line per curve starting with "# " that gives
// its legend text, its unit and its design as a design file's JSON on one
// line (its typed values as typed, inspector/design_texts.h); then "field," and the legend texts
// (quoted where they hold a comma or a quote), a loop's twice, its rising and its falling branch
// ("... (up)", "... (down)"); then one line per field of any curve, fields ascending, with an empty
// cell where a curve has no point. Fields are the shortest texts that read back (singles for the
// exact model; kA/m for loops), resistances likewise.
std::string ComparedCurvesCsv(std::span<const DesignCurve* const> curves);

// R at H = 0, linear between the points around it; none when the curve does
// not reach 0.
std::optional<double> ResistanceAtZero(std::span<const SensorPoint> points);

// dR/dH at a field: at each point the central difference over its
// neighbours (one-sided at the ends, as the metrics take it), linear
// between points; none outside the curve or for fewer than two points.
std::optional<double> SensitivityAt(std::span<const SensorPoint> points, double field);

}  // namespace velmorin
