// Where the transfer plot puts things (views/transfer_plot.h): the curves in
// the units of the chosen axis, the plotting area and its ranges, the
// legend's entries, and what lies under a point of the plot. Shared by the
// painting, which draws it, and the widget, which zooms, pans and reads it
// under the pointer.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

#include "views/transfer_plot.h"

namespace velmorin::plot {

// Room around the plotting area for the tick labels and axis titles.
inline constexpr int kLeft = 84;
inline constexpr int kRight = 76;
inline constexpr int kTop = 44;
inline constexpr int kBottom = 60;
inline constexpr int kFontPixels = 12;
// The legend: a sample of each curve's line, then its text.
inline constexpr int kSampleLength = 40;
inline constexpr int kSampleGap = 6;
inline constexpr int kLegendColumnGap = 18;
inline constexpr int kLegendRowGap = 3;
inline constexpr int kLegendMargin = 8;
inline constexpr int kNarrowestColumn = 170;

// How heights are drawn: in the curves' own unit, as ΔR/R₀ in percent, or
// as R/R₀.
enum class Heights { kOwn, kPercent, kRelative };

// A curve as drawn: its points in the plot's units.
struct Drawn {
    std::vector<QPointF> points;
    int style = kCurrentStyle;
    QString label;
    std::optional<double> r0;  // relative heights: the R0 they are relative to
    int pinned = -1;           // index into PlotData::pinned; -1 for the current curve
    bool current = false;      // the curve shown now, which the marker is on
    bool partial = false;      // stopped short: drawn dashed
    bool loop = false;         // points in path order, drawn with arrows
};

// Everything the painting needs, worked out once.
struct Layout {
    std::vector<Drawn> curves;  // pinned first, the current one last
    Heights heights = Heights::kOwn;
    bool mixed = false;      // the curves' units differ (their own axis cannot hold them)
    bool ohms = false;       // in their own unit: ohms, else normalized
    bool two_sided = false;  // fields from -1 to 1
    QString field_unit;      // fields in this unit over the curves' range, else fractions
    int current = -1;        // the index in `curves` of the current curve, if drawn
    int legend_columns = 1;
    int legend_rows = 0;
    int legend_column_width = 0;

    bool Relative() const { return heights != Heights::kOwn; }
};

// R at H = 0 of a curve, linear between the points around it; of a loop,
// the mean over its passes through H = 0.
std::optional<double> AtZero(const std::vector<QPointF>& points);

Layout LayoutOf(const PlotData& data, QSize size, const QFontMetrics& metrics);
// The height a resistance of `drawn` is drawn at.
double HeightOf(const Layout& layout, const Drawn& drawn, double r);
int LegendHeight(const Layout& layout, const QFontMetrics& metrics);

// The plotting area and the ranges it shows: the data's view where it is
// zoomed, else all of every curve, padded so the curves do not touch the
// frame.
struct Frame {
    QRect area;
    double h_low = 0;
    double h_high = 1;
    double r_low = 0;
    double r_high = 1;

    Frame(QSize size, const Layout& layout, int legend_height,
          const std::optional<PlotView>& view = std::nullopt);

    double X(double field) const {
        return area.left() + (field - h_low) / (h_high - h_low) * area.width();
    }
    double Y(double height) const {
        return area.bottom() + 1 - (height - r_low) / (r_high - r_low) * area.height();
    }
    double FieldAt(double x) const {
        return h_low + (x - area.left()) / area.width() * (h_high - h_low);
    }
    double HeightAt(double y) const {
        return r_low + (area.bottom() + 1 - y) / area.height() * (r_high - r_low);
    }
    PlotView View() const { return {h_low, h_high, r_low, r_high}; }
};

// Where each curve's entry of the legend is: under the field axis's title,
// in columns, in the order drawn.
std::vector<QRect> LegendBoxes(const Layout& layout, const Frame& frame,
                               const QFontMetrics& metrics);

QFont PlotFont(QFont font);

// The unit of the heights as the axis gives them: "Ω", "%", "" for
// normalized resistances and R/R₀.
QString HeightUnit(const Layout& layout);

// Everything about the plot at one size, in one place.
struct Placed {
    QFont font;
    Layout layout;
    Frame frame;

    Placed(QSize size, const PlotData& data, const QFont& base);
};

}  // namespace velmorin::plot
