#include "views/study_plot.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "bridge/bridge_parameters.h"
#include "design/sensor_design.h"
#include "views/plot_axes.h"

namespace velmorin {
namespace {

// Room around the plotting area for the tick labels and the axis names.
constexpr int kLeft = 84;
constexpr int kRight = 24;
constexpr int kTop = 16;
constexpr int kBottom = 52;
constexpr int kFontPixels = 12;
constexpr int kTickLength = 5;
constexpr double kPointRadius = 4;
// A tooltip names the point within this many pixels of the pointer.
constexpr double kHoverReach = 8;

const QColor kPoint(0x1f, 0x5f, 0xbf);

// The values' range, padded; a single value gets room around it.
std::pair<double, double> Padded(double low, double high) {
    if (!(high > low)) {
        const double pad = low != 0 ? std::abs(low) * 0.1 : 1;
        return {low - pad, high + pad};
    }
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}

}  // namespace

QString StudyAxisTitle(const std::string& column) {
    static const std::map<std::string, std::string> kFigures = {
        {"resistance_at_zero", "R at H = 0"},
        {"resistance_at_full", "R at H = 1"},
        {"delta_r_percent", "\u0394R/R\u2080 (%)"},
        {"sensitivity_at_zero", "dR/dH at H = 0 (per unit field)"},
        {"sensitivity_max_magnitude", "largest |dR/dH| (per unit field)"},
        {"sensitivity_max_field", "H of the largest |dR/dH| (fraction of full field)"},
        {"nonlinearity_percent", "nonlinearity (%)"},
        {"linear_range", "linear range (fraction of full field)"},
        {"convergence_last_change", "last sweep's change (rad)"}};
    if (const auto known = kFigures.find(column); known != kFigures.end())
        return QString::fromStdString(known->second);
    std::string words = column;
    std::replace(words.begin(), words.end(), '-', ' ');
    std::replace(words.begin(), words.end(), '_', ' ');
    if (const DesignParameterForm* form = FindDesignParameter(column)) {
        const std::string_view unit = DesignUnit(form->key);
        if (!unit.empty()) words += " (" + std::string(unit) + ")";
        return QString::fromStdString(words);
    }
    if (const BridgeParameterForm* form = FindBridgeParameter(column)) {
        if (!form->unit.empty()) words += " (" + std::string(form->unit) + ")";
        return QString::fromStdString(words);
    }
    // The units figures' names end in, longest first where one ends another
    // (a bridge's "mv per v per ka m" before "ka m").
    for (const auto& [suffix, unit] :
         {std::pair{" percent", " (%)"}, std::pair{" ohm", " (\u03a9)"},
          std::pair{" um", " (\u00b5m)"},
          std::pair{" mv per v per full field", " (mV/V per full field)"},
          std::pair{" mv per v per ka m", " (mV/V per kA/m)"},
          std::pair{" full field per sqrt hz", " (full field/\u221aHz)"},
          std::pair{" nt per sqrt hz", " (nT/\u221aHz)"},
          std::pair{" nv per sqrt hz", " (nV/\u221aHz)"}, std::pair{" mv per v", " (mV/V)"},
          std::pair{" full field", " (full field)"}, std::pair{" ka m", " (kA/m)"},
          std::pair{" mw", " (mW)"}, std::pair{" hz", " (Hz)"}}) {
        if (words.size() > std::strlen(suffix) && words.ends_with(suffix))
            return QString::fromStdString(words.substr(0, words.size() - std::strlen(suffix)) +
                                          unit);
    }
    return QString::fromStdString(words);
}

StudyPlotArea::StudyPlotArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StudyPlotArea::SetPlot(const StudyTable* table, StudyPlot plot, std::size_t x_column,
                            std::size_t y_column) {
    table_ = table;
    plot_ = std::move(plot);
    x_column_ = x_column;
    y_column_ = y_column;
    update();
}

QRect StudyPlotArea::PlotRect() const {
    return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

StudyPlotArea::Ranges StudyPlotArea::RangesOf() const {
    Ranges r;
    if (plot_.points.empty()) return r;
    double x_low = std::numeric_limits<double>::infinity(), x_high = -x_low;
    double y_low = x_low, y_high = -x_low;
    for (const StudyPoint& p : plot_.points) {
        x_low = std::min(x_low, p.x);
        x_high = std::max(x_high, p.x);
        y_low = std::min(y_low, p.y);
        y_high = std::max(y_high, p.y);
    }
    std::tie(r.x_low, r.x_high) = Padded(x_low, x_high);
    std::tie(r.y_low, r.y_high) = Padded(y_low, y_high);
    return r;
}

QPointF StudyPlotArea::PointPosition(std::size_t k) const {
    const QRectF area = PlotRect();
    const Ranges r = RangesOf();
    const StudyPoint& p = plot_.points[k];
    return {area.left() + (p.x - r.x_low) / (r.x_high - r.x_low) * area.width(),
            area.bottom() - (p.y - r.y_low) / (r.y_high - r.y_low) * area.height()};
}

QString StudyPlotArea::ToolTipAt(QPoint at) const {
    if (table_ == nullptr) return {};
    double nearest = kHoverReach;
    std::optional<std::size_t> found;
    for (std::size_t k = 0; k < plot_.points.size(); ++k) {
        const QPointF d = PointPosition(k) - QPointF(at);
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= nearest) {
            nearest = distance;
            found = k;
        }
    }
    if (!found) return {};
    const std::size_t row = plot_.points[*found].row;
    const auto cell = [&](std::size_t column) {
        return QString::fromStdString(table_->columns[column] + " = " + table_->rows[row][column]);
    };
    return QString::fromStdString(StudyDesignLabel(*table_, plot_, row)) + QLatin1Char('\n') +
           cell(y_column_) + QStringLiteral(", ") + cell(x_column_);
}

bool StudyPlotArea::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    ShowPlotToolTip(this, *help, ToolTipAt(help->pos()));
    return true;
}

// The frame, the grid, the ticks with their numbers and the axes' names.
void StudyPlotArea::PaintAxes(QPainter& painter, const QRect& area) const {
    const Ranges r = RangesOf();
    const auto x_of = [&](double x) {
        return area.left() + (x - r.x_low) / (r.x_high - r.x_low) * area.width();
    };
    const auto y_of = [&](double y) {
        return area.bottom() - (y - r.y_low) / (r.y_high - r.y_low) * area.height();
    };
    PaintAxisTicks(painter, area, AxisEdge::kBottom,
                   NiceTicks(r.x_low, r.x_high, std::max(2, area.width() / 90), x_of),
                   {.tick_length = kTickLength, .label_width = 100, .label_rise = 0});
    PaintAxisTicks(painter, area, AxisEdge::kLeft,
                   NiceTicks(r.y_low, r.y_high, std::max(2, area.height() / 50), y_of),
                   {.tick_length = kTickLength});
    painter.setPen(kPlotInk);
    painter.drawRect(area);
    painter.drawText(QRect(area.left(), area.bottom() + kBottom - 22, area.width(), 18),
                     Qt::AlignCenter, StudyAxisTitle(table_->columns[x_column_]));
    painter.save();
    painter.translate(14, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-area.height() / 2, -9, area.height(), 18), Qt::AlignCenter,
                     StudyAxisTitle(table_->columns[y_column_]));
    painter.restore();
}

// The points, joined when they are one curve.
void StudyPlotArea::PaintPoints(QPainter& painter, const QRect& area) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area.adjusted(-6, -6, 6, 6));
    if (plot_.joined) {
        QPainterPath line;
        for (std::size_t k = 0; k < plot_.points.size(); ++k)
            k == 0 ? line.moveTo(PointPosition(k)) : line.lineTo(PointPosition(k));
        painter.setPen(QPen(kPoint, 1.6));
        painter.drawPath(line);
    }
    painter.setPen(QPen(kPoint.darker(130), 1));
    painter.setBrush(kPoint);
    for (std::size_t k = 0; k < plot_.points.size(); ++k)
        painter.drawEllipse(PointPosition(k), kPointRadius, kPointRadius);
}

void StudyPlotArea::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    Paint(painter);
}

QImage StudyPlotArea::Image() const {
    QImage image(size().expandedTo({1, 1}), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font());
    Paint(painter);
    return image;
}

QByteArray StudyPlotArea::Svg() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size());
    svg.setViewBox(rect());
    svg.setTitle(QStringLiteral("Velmorin study"));
    {
        QPainter painter(&svg);
        QFont font = this->font();
        font.setFamily(QStringLiteral("sans-serif"));
        painter.setFont(font);
        Paint(painter);
    }
    return bytes;
}

void StudyPlotArea::Paint(QPainter& painter) const {
    painter.fillRect(rect(), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(kFontPixels);
    painter.setFont(font);
    const QRect area = PlotRect();
    if (area.width() < 20 || area.height() < 20) return;
    if (table_ == nullptr || plot_.points.empty()) {
        painter.setPen(kPlotInk);
        painter.drawText(rect(), Qt::AlignCenter,
                         table_ == nullptr ? QStringLiteral("Open a study result to plot it")
                                           : QStringLiteral("No design to plot"));
        return;
    }
    PaintAxes(painter, area);
    PaintPoints(painter, area);
}

}  // namespace velmorin
