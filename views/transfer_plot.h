// Transfer curves as a plot: resistance R against the media field H, the
// curve shown now with a marker at one point, and up to kPinnedStyles
// pinned curves beside it to compare.
//
// One painting routine draws it for the screen, for PNG and for SVG, so the
// three show the same thing. Axes: H along the bottom as a fraction of full
// field, 0 to 1, or -1 to 1 when a curve of the physical model is shown; in
// a field unit (kA/m) over the curves' fields for the micromagnetic model,
// whose curves are loops, drawn in the order of their path with arrows of
// its direction (curves of the other field kind are not drawn beside them:
// the two fields share no axis). On
// the left the axis chosen (YAxis): R itself, normalized (exact model) or in
// ohms (physical model), and when the curves shown mix the two, every curve
// as dR/R0 in percent (R0 its R at H = 0), as the axis says; dR/R0 in
// percent; or R/R0, each curve relative to its own R0, so curves of any
// sizes compare at once. With one curve drawn as R, the right-hand axis
// reads the same heights as dR/R0 in percent and the caption gives dR/R0
// over the whole range. A view (PlotView) shows a part of the plot, zoomed;
// its field ticks are then at nice steps.
//
// Each curve has its own colour and dash pattern (PlotPen): colours told
// apart with the common kinds of colour blindness, patterns that tell them
// apart in black and white. With more than one curve a legend under the
// plot names each by its text.
//
// The axis texts use the decimal separator of the user's locale, like the
// window's numbers. The SVG names the generic font family "sans-serif",
// which every SVG renderer knows.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QPainter;
class QWheelEvent;

namespace velmorin {

// Pinned curves' styles; the current curve has a style of its own.
inline constexpr int kPinnedStyles = 8;
inline constexpr int kCurrentStyle = -1;

// The pen a curve is drawn with: kCurrentStyle, or 0 to kPinnedStyles - 1;
// the current curve of a stopped computation (partial) dashed.
QPen PlotPen(int style, bool partial = false);

// What the vertical axis shows.
enum class YAxis { kResistance, kDeltaPercent, kRelative };

// The ranges a zoomed plot shows: fields, and heights in the axis's units.
struct PlotView {
    double h_low = 0;
    double h_high = 1;
    double r_low = 0;
    double r_high = 1;
    bool operator==(const PlotView&) const = default;
};

struct PlotCurve {
    std::vector<QPointF> points;  // (H, R) in field order (a loop: in path order)
    bool ohms = false;            // R in ohms (physical model), else normalized
    int style = 0;
    QString label;
    QString field_unit;  // "kA/m", or empty: a fraction of full field
    bool loop = false;   // drawn with arrows along its path
};

// What the plot shows. Without the current curve it says why (`missing`).
struct PlotData {
    // The curve shown now: (H, R) in field order, empty while it is being
    // computed; its unit, its legend text, and dR/R0 over its whole range,
    // (R(last) - R(first)) / R(0) * 100.
    std::vector<QPointF> curve;
    double delta_r_percent = 0;
    bool ohms = false;
    QString label;
    QString field_unit;  // as PlotCurve's
    bool loop = false;
    std::optional<int> marker;         // index into curve
    std::optional<QPointF> marker_at;  // else a marker at (H, R) between points
    std::vector<PlotCurve> pinned;     // drawn under the current one
    // The current curve is pinned curve n as well: drawn, named and marked
    // as that one.
    std::optional<int> current_pinned;
    // Said where the current curve is missing.
    QString missing = QStringLiteral("Computing the transfer curve\u2026");
    // The current curve stopped short of its fields: drawn dashed.
    bool partial = false;
    YAxis axis = YAxis::kResistance;
    std::optional<PlotView> view;  // none: the whole of every curve
};

// Size of the exported images, in pixels.
inline constexpr QSize kPlotExportSize{960, 600};

// Draws the plot into the rectangle (0, 0, size) of an open painter, in the
// painter's font family.
void PaintTransferPlot(QPainter& painter, QSize size, const PlotData& data);

// The pinned curve whose legend entry is at `at` in a plot of `size` drawn
// in `font`'s family, or none.
std::optional<int> PinnedAt(QSize size, const PlotData& data, const QFont& font, QPoint at);

// The legend text of the entry at `at` (any curve's), or "".
QString LegendTextAt(QSize size, const PlotData& data, const QFont& font, QPoint at);

// What the plot reads at a point of its plotting area: the field there, the
// curve nearest the point at that field (by its height there, linear
// between points) and its height, in the axis's unit.
struct PlotReading {
    double field = 0;
    double height = 0;  // of the nearest curve at `field`
    QString unit;       // "Ω", "%" or ""
    QString curve;      // its legend text
};
std::optional<PlotReading> ReadingAt(QSize size, const PlotData& data, const QFont& font,
                                     QPointF at);

// The ranges the plot shows at a size: the data's view, or all of it.
PlotView ViewOf(QSize size, const PlotData& data, const QFont& font);
// The field at a column of the plot, when it lies over the plotting area.
std::optional<double> FieldAtColumn(QSize size, const PlotData& data, const QFont& font, int x);

// The plot as the bytes of a PNG or SVG file of kPlotExportSize.
QByteArray TransferPlotPng(const PlotData& data);
QByteArray TransferPlotSvg(const PlotData& data);

// The plot on the screen, to read and explore: a crosshair under the
// pointer with the field, the nearest curve and its height there; the wheel
// zooms about the pointer, dragging pans, Reset view shows everything again
// (the view is kept when the data change); a click that does not drag
// chooses the field under it (on_field_chosen); resting the pointer on a
// legend entry shows its whole text.
class TransferPlot : public QWidget {
  public:
    explicit TransferPlot(QWidget* parent = nullptr);

    // What is shown, the view included (what the exports draw).
    const PlotData& Data() const { return data_; }
    // New data, in the view shown now.
    void SetData(PlotData data);
    void SetCurve(std::vector<QPointF> curve, double delta_r_percent);
    // The marker at point index, or none.
    void SetMarker(std::optional<int> index);
    // The pinned curve (index into Data().pinned) whose legend entry is at a
    // point of the widget, or none.
    std::optional<int> PinnedAt(QPoint at) const;

    void ResetView();
    bool Zoomed() const { return data_.view.has_value(); }
    // Zooms by `factor` (above 1: in) about a point of the widget.
    void ZoomAt(QPointF at, double factor);
    // What the crosshair reads now, if the pointer is over the plot.
    std::optional<PlotReading> Reading() const;

    std::function<void(double field)> on_field_chosen;

    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {320, 260}; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void PaintCrosshair(QPainter& painter) const;

    PlotData data_;
    std::optional<QPointF> pointer_;  // over the widget
    std::optional<QPoint> pressed_;   // the left button's press, while it is down
    PlotView pressed_view_;           // the view then
    bool dragged_ = false;
};

}  // namespace velmorin
