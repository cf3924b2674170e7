// The transfer curve as a plot: normalized resistance R against the media
// field H, with a marker at one point.
//
// One painting routine draws it for the screen, for PNG and for SVG, so the
// three show the same thing. Axes: H along the bottom as a fraction of full
// field, 0 to 1; R on the left; on the right the same heights read as
// dR/R0 in percent, R0 being R at H = 0. The caption gives dR/R0 over the
// whole range, R(1) against R(0).
//
// The axis texts use the decimal separator of the user's locale, like the
// window's numbers.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace velmorin {

// What the plot shows. An empty curve is shown as a note that it is being
// computed.
struct PlotData {
    std::vector<QPointF> curve;  // (H, R) in field order, H from 0 to 1
    double delta_r_percent = 0;  // (R(1) - R(0)) / R(0) * 100
    std::optional<int> marker;   // index into curve
};

// Size of the exported images, in pixels.
inline constexpr QSize kPlotExportSize{960, 600};

// Draws the plot into the rectangle (0, 0, size) of an open painter.
void PaintTransferPlot(QPainter& painter, QSize size, const PlotData& data);

// The plot as the bytes of a PNG or SVG file of kPlotExportSize.
QByteArray TransferPlotPng(const PlotData& data);
QByteArray TransferPlotSvg(const PlotData& data);

class TransferPlot : public QWidget {
  public:
    explicit TransferPlot(QWidget* parent = nullptr);

    const PlotData& Data() const { return data_; }
    void SetCurve(std::vector<QPointF> curve, double delta_r_percent);
    // The marker at point index, or none.
    void SetMarker(std::optional<int> index);

    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {320, 220}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PlotData data_;
};

}  // namespace velmorin
