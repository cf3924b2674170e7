#include "app/transfer_plot.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace velmorin {
namespace {

// Room around the plotting area for the tick labels and axis titles.
constexpr int kLeft = 84;
constexpr int kRight = 76;
constexpr int kTop = 44;
constexpr int kBottom = 60;
constexpr int kTickLength = 5;
constexpr int kFontPixels = 12;
constexpr int kMarkerRadius = 5;

const QColor kInk(0x22, 0x22, 0x22);
const QColor kGrid(0xe4, 0xe4, 0xe4);
const QColor kCurve(0x1f, 0x5f, 0xbf);
const QColor kMarker(0xd9, 0x48, 0x0f);

// A step of 1, 2 or 5 times a power of ten that cuts span into about `parts`.
double NiceStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double unit = raw / power;
    return (unit < 1.5 ? 1 : unit < 3 ? 2 : unit < 7 ? 5 : 10) * power;
}

// Enough decimals to tell ticks `step` apart.
int DecimalsFor(double step) {
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// The multiples of step within [low, high].
std::vector<double> Ticks(double low, double high, double step) {
    std::vector<double> ticks;
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1)
        ticks.push_back(k * step == 0 ? 0.0 : k * step);
    return ticks;
}

QString Number(double value, int decimals) {
    return QLocale().toString(value, 'f', decimals);
}

// The plotting area and the resistance range it shows, padded so the curve
// does not touch the frame.
struct Frame {
    QRect area;
    double r_low = 0;
    double r_high = 1;

    Frame(QSize size, const PlotData& data)
        : area(kLeft, kTop, std::max(size.width() - kLeft - kRight, 1),
               std::max(size.height() - kTop - kBottom, 1)) {
        if (data.curve.empty()) return;
        const auto [low, high] =
            std::minmax_element(data.curve.begin(), data.curve.end(),
                                [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        const double span = high->y() - low->y();
        const double pad = span > 0 ? span * 0.06 : std::max(std::abs(low->y()) * 1e-4, 1e-6);
        r_low = low->y() - pad;
        r_high = high->y() + pad;
    }

    double X(double field) const { return area.left() + field * area.width(); }
    double Y(double resistance) const {
        return area.bottom() + 1 - (resistance - r_low) / (r_high - r_low) * area.height();
    }
};

void DrawTitle(QPainter& painter, QPointF centre, double angle, const QString& text) {
    painter.save();
    painter.translate(centre);
    painter.rotate(angle);
    const QRectF box(-300, -10, 600, 20);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

// The frame, the ticks and grid lines of both axes, the axis titles and the
// caption, without antialiasing (lines on whole pixels).
void PaintAxes(QPainter& painter, QSize size, const Frame& frame, const PlotData& data,
               const QFont& font) {
    const QRect& area = frame.area;
    const QFontMetrics metrics(font);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Field ticks, 0 to 1 in tenths.
    for (int k = 0; k <= 10; ++k) {
        const int x = static_cast<int>(std::lround(frame.X(k / 10.0)));
        painter.setPen(kGrid);
        if (k > 0 && k < 10) painter.drawLine(x, area.top() + 1, x, area.bottom());
        painter.setPen(kInk);
        painter.drawLine(x, area.bottom() + 1, x, area.bottom() + kTickLength);
        if (k % 2 == 0) {
            painter.drawText(QRect(x - 30, area.bottom() + kTickLength + 2, 60, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop, Number(k / 10.0, 1));
        }
    }

    // Resistance ticks on the left.
    const double r_step = NiceStep(frame.r_high - frame.r_low, 6);
    const int r_decimals = DecimalsFor(r_step);
    for (double r : Ticks(frame.r_low, frame.r_high, r_step)) {
        const int y = static_cast<int>(std::lround(frame.Y(r)));
        painter.setPen(kGrid);
        painter.drawLine(area.left() + 1, y, area.right(), y);
        painter.setPen(kInk);
        painter.drawLine(area.left() - kTickLength, y, area.left() - 1, y);
        painter.drawText(
            QRect(0, y - metrics.height() / 2, area.left() - kTickLength - 4, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, Number(r, r_decimals));
    }

    // The same heights as dR/R0 in percent on the right.
    const double r0 = data.curve.front().y();
    const auto percent = [r0](double r) { return (r - r0) / r0 * 100; };
    const double p_low = percent(frame.r_low);
    const double p_high = percent(frame.r_high);
    const double p_step = NiceStep(p_high - p_low, 6);
    const int p_decimals = DecimalsFor(p_step);
    for (double p : Ticks(p_low, p_high, p_step)) {
        const int y = static_cast<int>(std::lround(frame.Y(r0 * (1 + p / 100))));
        painter.drawLine(area.right() + 1, y, area.right() + kTickLength, y);
        painter.drawText(QRect(area.right() + kTickLength + 4, y - metrics.height() / 2,
                               kRight - kTickLength - 4, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, Number(p, p_decimals));
    }

    painter.setPen(kInk);
    painter.drawRect(area);

    // Axis titles and the caption.
    DrawTitle(painter, QPointF(area.center().x(), size.height() - 14), 0,
              QStringLiteral("Media field H (fraction of full field)"));
    DrawTitle(painter, QPointF(16, area.center().y()), -90,
              QStringLiteral("Normalized resistance R"));
    DrawTitle(painter, QPointF(size.width() - 14, area.center().y()), 90,
              QStringLiteral("\u0394R/R\u2080 (%)"));
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(area.left(), 8, area.width(), kTop - 16), Qt::AlignCenter,
                     QStringLiteral("Transfer curve: \u0394R/R\u2080 = %1 % from H = 0 to 1")
                         .arg(Number(data.delta_r_percent, 4)));
    painter.setFont(font);
}

// The curve through every point, antialiased.
void PaintCurve(QPainter& painter, const Frame& frame, const PlotData& data) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    for (std::size_t k = 0; k < data.curve.size(); ++k) {
        const QPointF at(frame.X(data.curve[k].x()), frame.Y(data.curve[k].y()));
        if (k == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    painter.setPen(QPen(kCurve, 2));
    painter.drawPath(path);
}

// The marker over the curve: a dashed line across the area, a ring at the
// point and its field beside it. Nothing for a marker outside the curve.
void PaintMarker(QPainter& painter, const Frame& frame, const PlotData& data, const QFont& font) {
    if (!data.marker || *data.marker < 0 || *data.marker >= static_cast<int>(data.curve.size()))
        return;
    const QRect& area = frame.area;
    const QFontMetrics metrics(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF point = data.curve[*data.marker];
    const QPointF at(frame.X(point.x()), frame.Y(point.y()));
    painter.setPen(QPen(kMarker, 1, Qt::DashLine));
    painter.drawLine(QPointF(at.x(), area.top() + 1), QPointF(at.x(), area.bottom() + 1));
    painter.setPen(QPen(kMarker, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, kMarkerRadius, kMarkerRadius);
    painter.setPen(kMarker);
    const QString label = QStringLiteral("H = %1").arg(Number(point.x(), 2));
    const int width = metrics.horizontalAdvance(label) + 8;
    const bool left = at.x() + width > area.right();
    // At the top of the area, unless the point is there: then at the bottom,
    // so the text never covers the point.
    const double top = area.top() + 4;
    const bool low = at.y() - kMarkerRadius - 2 < top + metrics.height();
    const double y = low ? area.bottom() - 3 - metrics.height() : top;
    painter.drawText(QRectF(left ? at.x() - width : at.x() + 4, y, width - 4, metrics.height()),
                     left ? Qt::AlignRight : Qt::AlignLeft, label);
}

}  // namespace

void PaintTransferPlot(QPainter& painter, QSize size, const PlotData& data) {
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(kFontPixels);
    painter.setFont(font);
    painter.setPen(kInk);
    if (data.curve.empty()) {
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                         QStringLiteral("Computing the transfer curve\u2026"));
    } else {
        const Frame frame(size, data);
        PaintAxes(painter, size, frame, data, font);
        PaintCurve(painter, frame, data);
        PaintMarker(painter, frame, data, font);
    }
    painter.restore();
}

QByteArray TransferPlotPng(const PlotData& data) {
    QImage image(kPlotExportSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintTransferPlot(painter, kPlotExportSize, data);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray TransferPlotSvg(const PlotData& data) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(kPlotExportSize);
    svg.setViewBox(QRect(QPoint(0, 0), kPlotExportSize));
    svg.setTitle(QStringLiteral("Velmorin transfer curve"));
    svg.setDescription(QStringLiteral("Normalized resistance against the media field"));
    {
        QPainter painter(&svg);
        PaintTransferPlot(painter, kPlotExportSize, data);
    }
    return bytes;
}

TransferPlot::TransferPlot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TransferPlot::SetCurve(std::vector<QPointF> curve, double delta_r_percent) {
    data_.curve = std::move(curve);
    data_.delta_r_percent = delta_r_percent;
    update();
}

void TransferPlot::SetMarker(std::optional<int> index) {
    if (data_.marker == index) return;
    data_.marker = index;
    update();
}

void TransferPlot::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintTransferPlot(painter, size(), data_);
}

}  // namespace velmorin
