// The axes of the Inspector's plots (the transfer plot, the study plot):
// where their ticks go, what they say, and how the grid lines, the tick
// marks and the numbers are drawn around a plotting area.
//
// Ticks are at the multiples of a step of 1, 2 or 5 times a power of ten,
// numbered with as many decimals as tell them apart (at most 12), with the
// decimal separator of the user's locale. A tick's place is a pixel
// coordinate along its axis: x for the bottom axis, y for a side; a plot
// that wants lines on whole pixels hands in whole coordinates.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

class QHelpEvent;
class QPainter;
class QWidget;

namespace velmorin {

inline const QColor kPlotInk(0x22, 0x22, 0x22);
inline const QColor kPlotGrid(0xe4, 0xe4, 0xe4);

// A step of 1, 2 or 5 times a power of ten that cuts span into about `parts`.
double NiceStep(double span, int parts);

// Enough decimals to tell ticks `step` apart.
int DecimalsFor(double step);

// The multiples of step within [low, high].
std::vector<double> Ticks(double low, double high, double step);

// A number as a tick's label: `decimals` (at most 12) after the locale's
// separator.
QString TickNumber(double value, int decimals);

// A number to `digits` significant digits in its shortest form, as %g
// writes it ("2.01789", "-0.00231302", "1.5e-07"), with `separator` as the
// decimal separator: how the Inspector shows figures for reading; a value
// that is no finite number as a dash.
QString SignificantNumber(double value, int digits, std::string_view separator);

struct AxisTick {
    double at = 0;     // pixels along the axis
    QString label;     // empty: a tick mark without a number
    bool grid = true;  // a grid line across the plotting area
};

// The ticks at the multiples of a nice step over [low, high], about `parts`
// of them, placed by `place` (value to pixels), each numbered.
std::vector<AxisTick> NiceTicks(double low, double high, int parts,
                                const std::function<double(double)>& place);

enum class AxisEdge { kLeft, kRight, kBottom };

// How an axis is drawn beside the plotting area.
struct AxisLook {
    int tick_length = 5;
    // Grid lines and tick marks start this many pixels off the area's edge
    // (1 beside a frame drawn on whole pixels, so they never cover it).
    int inset = 0;
    // A label's box: across the axis for the bottom axis (centred on its
    // tick), along it for a side (its width from the tick mark to the
    // widget's edge, or `label_width` for the right-hand side); its height,
    // and how far above the tick its top is.
    int label_width = 0;
    int label_height = 16;
    double label_rise = 8;
};

// Each tick's grid line across `area` (in kPlotGrid), then its tick mark and
// label outside the edge (in kPlotInk), tick by tick.
void PaintAxisTicks(QPainter& painter, const QRect& area, AxisEdge edge,
                    const std::vector<AxisTick>& ticks, const AxisLook& look);

// A plot's tooltip: `text` at the help event's place, or none where it is
// empty (the event then goes on to the widget's parent).
void ShowPlotToolTip(QWidget* plot, QHelpEvent& help, const QString& text);

}  // namespace velmorin
