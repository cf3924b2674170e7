#include "views/transfer_plot.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "views/plot_axes.h"
#include "views/plot_layout.h"

namespace velmorin {
namespace {

using plot::Drawn;
using plot::Frame;
using plot::Heights;
using plot::kBottom;
using plot::kLeft;
using plot::kRight;
using plot::kSampleGap;
using plot::kSampleLength;
using plot::kTop;
using plot::Layout;

// The smallest font a caption is drawn in, pixels.
constexpr int kLeastCaption = 9;
constexpr int kTickLength = 5;
constexpr int kMarkerRadius = 5;

const QColor& kInk = kPlotInk;
const QColor kCurve(0x1f, 0x5f, 0xbf);
const QColor kMarker(0xd9, 0x48, 0x0f);

// Pinned curves: the Okabe-Ito colours (without the yellow, too light on
// white) and two of Paul Tol's, each with its own dash pattern (in pen
// widths, flat caps).
struct PinnedStyle {
    QColor colour;
    std::vector<qreal> dashes;
};
const std::array<PinnedStyle, kPinnedStyles> kPinned{{
    {QColor(0xe6, 0x9f, 0x00), {6, 3}},
    {QColor(0x00, 0x9e, 0x73), {1, 2}},
    {QColor(0xd5, 0x5e, 0x00), {6, 2.5, 1.5, 2.5}},
    {QColor(0xcc, 0x79, 0xa7), {6, 2, 1.5, 2, 1.5, 2}},
    {QColor(0x56, 0xb4, 0xe9), {12, 3}},
    {QColor(0x00, 0x00, 0x00), {3, 3}},
    {QColor(0x99, 0x99, 0x33), {12, 3, 4, 3}},
    {QColor(0x88, 0x22, 0x55), {1, 5}},
}};

QString Number(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("\u2014");  // no number, never "nan"
    return QLocale().toString(value, 'f', decimals);
}

// Texts with subscript digits (U+2080 to U+2089, as in "R₀") are drawn in
// pieces, each subscript as the ordinary digit, smaller and below the
// baseline: so the SVG shows them in every renderer, whether or not its font
// has the subscript glyphs.
struct TextPiece {
    QString text;
    bool subscript = false;
};

std::vector<TextPiece> PiecesOf(const QString& text) {
    std::vector<TextPiece> pieces;
    for (const QChar c : text) {
        const bool subscript = c.unicode() >= 0x2080 && c.unicode() <= 0x2089;
        if (pieces.empty() || pieces.back().subscript != subscript)
            pieces.push_back({{}, subscript});
        pieces.back().text += subscript ? QChar(u'0' + (c.unicode() - 0x2080)) : c;
    }
    return pieces;
}

QFont SubscriptFont(const QFont& font) {
    QFont smaller = font;
    smaller.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * 0.7))));
    return smaller;
}

// The width of text as DrawLabel draws it in the painter's font.
qreal LabelWidth(const QPainter& painter, const QString& text) {
    const QFontMetricsF metrics(painter.font());
    const QFontMetricsF small_metrics(SubscriptFont(painter.font()));
    qreal width = 0;
    for (const TextPiece& piece : PiecesOf(text))
        width += (piece.subscript ? small_metrics : metrics).horizontalAdvance(piece.text);
    return width;
}

// Draws text in box, aligned by flags (left, centred or right; top,
// centred or bottom), on one line.
void DrawLabel(QPainter& painter, const QRectF& box, int flags, const QString& text) {
    const std::vector<TextPiece> pieces = PiecesOf(text);
    if (pieces.size() == 1 && !pieces.front().subscript) {
        painter.drawText(box, flags, text);
        return;
    }
    const QFont font = painter.font();
    const QFont small = SubscriptFont(font);
    const QFontMetricsF metrics(font);
    const QFontMetricsF small_metrics(small);
    const qreal width = LabelWidth(painter, text);
    qreal x = box.left();
    if (flags & Qt::AlignHCenter) x = box.center().x() - width / 2;
    if (flags & Qt::AlignRight) x = box.right() - width;
    qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    if (flags & Qt::AlignTop) baseline = box.top() + metrics.ascent();
    if (flags & Qt::AlignBottom) baseline = box.bottom() - metrics.descent();
    for (const TextPiece& piece : pieces) {
        painter.setFont(piece.subscript ? small : font);
        const qreal lowered = piece.subscript ? metrics.ascent() * 0.25 : 0;
        painter.drawText(QPointF(x, baseline + lowered), piece.text);
        x += (piece.subscript ? small_metrics : metrics).horizontalAdvance(piece.text);
    }
    painter.setFont(font);
}

void DrawTitle(QPainter& painter, QPointF centre, double angle, const QString& text) {
    painter.save();
    painter.translate(centre);
    painter.rotate(angle);
    const QRectF box(-300, -10, 600, 20);
    DrawLabel(painter, box, Qt::AlignCenter, text);
    painter.restore();
}

QString LeftTitle(const Layout& layout) {
    if (layout.heights == Heights::kPercent) return QStringLiteral("\u0394R/R\u2080 (%)");
    if (layout.heights == Heights::kRelative) return QStringLiteral("R/R\u2080");
    return layout.ohms ? QStringLiteral("Resistance R (\u03a9)")
                       : QStringLiteral("Normalized resistance R");
}

QString Caption(const Layout& layout, const PlotData& data) {
    if (layout.curves.size() == 1 && layout.current == 0 && !layout.Relative() &&
        !layout.field_unit.isEmpty()) {
        const std::vector<QPointF>& points = layout.curves.front().points;
        double low = points.front().x(), high = low;
        for (const QPointF& p : points) {
            low = std::min(low, p.x());
            high = std::max(high, p.x());
        }
        return QStringLiteral("Transfer loop: \u0394R/R\u2080 = %1 % from H = %2 to %3 %4")
            .arg(Number(data.delta_r_percent, 4), Number(low, 1), Number(high, 1),
                 layout.field_unit);
    }
    if (layout.curves.size() == 1 && layout.current == 0 && !layout.Relative()) {
        return QStringLiteral("Transfer curve: \u0394R/R\u2080 = %1 % from H = %2 to 1")
            .arg(Number(data.delta_r_percent, 4), layout.two_sided ? Number(-1, 0) : Number(0, 0));
    }
    QString caption = layout.curves.size() == 1
                          ? QStringLiteral("Transfer curve")
                          : QStringLiteral("Transfer curves: %1 designs").arg(layout.curves.size());
    if (layout.heights == Heights::kPercent)
        caption += QStringLiteral(", as \u0394R/R\u2080 (R\u2080: R at H = 0)");
    if (layout.heights == Heights::kRelative)
        caption += QStringLiteral(", as R/R\u2080 (R\u2080: R at H = 0)");
    if (layout.current < 0 && !data.missing.isEmpty())
        caption += QStringLiteral("; ") + data.missing.front().toLower() + data.missing.mid(1);
    return caption;
}

// The field along the bottom: 0 to 1 in tenths, labelled every other; -1
// to 1 in quarters, labelled every other. Grid lines inside the frame only.
// A zoomed plot's fields at nice steps.
void PaintFieldAxis(QPainter& painter, const Frame& frame, const Layout& layout,
                    const QFontMetrics& metrics, bool zoomed) {
    const AxisLook look{.tick_length = kTickLength,
                        .inset = 1,
                        .label_width = 60,
                        .label_height = metrics.height(),
                        .label_rise = 0};
    if (zoomed || !layout.field_unit.isEmpty()) {
        // A field in its unit: its ends and zero among the ticks, as often as
        // the width allows.
        const int parts = std::max(zoomed ? 2 : 4, frame.area.width() / 90);
        PaintAxisTicks(painter, frame.area, AxisEdge::kBottom,
                       NiceTicks(frame.h_low, frame.h_high, parts,
                                 [&](double h) { return std::round(frame.X(h)); }),
                       look);
        return;
    }
    const int steps = layout.two_sided ? 8 : 10;
    std::vector<AxisTick> ticks;
    for (int k = 0; k <= steps; ++k) {
        const double field = frame.h_low + k * (frame.h_high - frame.h_low) / steps;
        const QString label =
            k % 2 == 0 ? Number(field, layout.two_sided ? (k % 4 == 0 ? 0 : 1) : 1) : QString();
        ticks.push_back(
            {static_cast<double>(std::lround(frame.X(field))), label, k > 0 && k < steps});
    }
    PaintAxisTicks(painter, frame.area, AxisEdge::kBottom, ticks, look);
}

// The heights on the left; with one curve, the same heights as dR/R0 in
// percent on the right, with its title.
void PaintHeightAxes(QPainter& painter, QSize size, const Frame& frame, const Layout& layout,
                     const QFontMetrics& metrics) {
    const QRect& area = frame.area;
    const AxisLook look{.tick_length = kTickLength,
                        .inset = 1,
                        .label_width = kRight - kTickLength - 4,
                        .label_height = metrics.height(),
                        .label_rise = static_cast<double>(metrics.height() / 2)};
    const auto whole = [](double y) { return static_cast<double>(std::lround(y)); };
    PaintAxisTicks(
        painter, area, AxisEdge::kLeft,
        NiceTicks(frame.r_low, frame.r_high, 6, [&](double r) { return whole(frame.Y(r)); }), look);

    const bool right_axis = layout.curves.size() == 1 && !layout.Relative();
    const std::optional<double> r0 = plot::AtZero(layout.curves.back().points);
    if (!right_axis || !r0 || *r0 == 0) return;
    const auto percent = [&r0](double r) { return (r - *r0) / *r0 * 100; };
    const double p_low = percent(frame.r_low);
    const double p_high = percent(frame.r_high);
    std::vector<AxisTick> ticks =
        NiceTicks(std::min(p_low, p_high), std::max(p_low, p_high), 6,
                  [&](double p) { return whole(frame.Y(*r0 * (1 + p / 100))); });
    for (AxisTick& tick : ticks)
        tick.grid = false;
    PaintAxisTicks(painter, area, AxisEdge::kRight, ticks, look);
    DrawTitle(painter, QPointF(size.width() - 14, area.center().y()), 90,
              QStringLiteral("\u0394R/R\u2080 (%)"));
}

// The caption over the plotting area; one wider than that over the whole
// width, in a smaller font where it needs one (down to kLeastCaption
// pixels), and one wider still from the left edge, so its start shows.
void PaintCaption(QPainter& painter, QSize size, const QRect& area, const QString& caption,
                  const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    qreal caption_width = LabelWidth(painter, caption);
    QRect caption_box(area.left(), 8, area.width(), kTop - 16);
    if (caption_width > area.width()) caption_box.setCoords(4, 8, size.width() - 5, kTop - 9);
    if (caption_width > caption_box.width() && caption_width > 0) {
        const int pixels = static_cast<int>(bold.pixelSize() * caption_box.width() / caption_width);
        bold.setPixelSize(std::max(kLeastCaption, pixels));
        painter.setFont(bold);
        caption_width = LabelWidth(painter, caption);
    }
    DrawLabel(
        painter, caption_box,
        caption_width > caption_box.width() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter,
        caption);
    painter.setFont(font);
}

// The frame, the ticks and grid lines of the axes, the axis titles and the
// caption, without antialiasing (lines on whole pixels).
void PaintAxes(QPainter& painter, QSize size, const Frame& frame, const Layout& layout,
               const PlotData& data, const QFont& font) {
    const QRect& area = frame.area;
    const QFontMetrics metrics(font);
    painter.setRenderHint(QPainter::Antialiasing, false);
    PaintFieldAxis(painter, frame, layout, metrics, data.view.has_value());
    PaintHeightAxes(painter, size, frame, layout, metrics);
    painter.setPen(kInk);
    painter.drawRect(area);
    DrawTitle(painter, QPointF(area.center().x(), area.bottom() + 47), 0,
              layout.field_unit.isEmpty()
                  ? QStringLiteral("Media field H (fraction of full field)")
                  : QStringLiteral("Media field H (%1)").arg(layout.field_unit));
    DrawTitle(painter, QPointF(16, area.center().y()), -90, LeftTitle(layout));
    PaintCaption(painter, size, area, Caption(layout, data), font);
}

// Arrowheads along a loop's path, the way it runs: kArrowsPerLoop of them
// evenly along its length, filled in the curve's colour. They start a
// quarter of a spacing in, so where the falling branch runs back over the
// rising one its arrows fall between the rising branch's rather than on them.
constexpr int kArrowsPerLoop = 8;
constexpr double kArrowHead = 9;  // pixels

void PaintDirections(QPainter& painter, const QPainterPath& path, const QColor& colour) {
    const double length = path.length();
    if (!(length > 4 * kArrowHead)) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int k = 0; k < kArrowsPerLoop; ++k) {
        const double at = path.percentAtLength(length * (k + 0.25) / kArrowsPerLoop);
        const QPointF tip = path.pointAtPercent(at);
        // Qt's angles run counterclockwise in degrees, y down the screen.
        const double angle = -path.angleAtPercent(at) * std::numbers::pi / 180;
        const QPointF along(std::cos(angle), std::sin(angle));
        const QPointF across(-along.y(), along.x());
        const QPointF base = tip - kArrowHead * along;
        painter.drawPolygon(
            QPolygonF{tip, base + 0.45 * kArrowHead * across, base - 0.45 * kArrowHead * across});
    }
    painter.restore();
}

// Every curve through its points, antialiased; the current one last, over
// the pinned ones.
void PaintCurves(QPainter& painter, const Frame& frame, const Layout& layout) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const Drawn& drawn : layout.curves) {
        QPainterPath path;
        for (std::size_t k = 0; k < drawn.points.size(); ++k) {
            const QPointF at(frame.X(drawn.points[k].x()), frame.Y(drawn.points[k].y()));
            if (k == 0) {
                path.moveTo(at);
            } else {
                path.lineTo(at);
            }
        }
        painter.setPen(PlotPen(drawn.style, drawn.partial));
        painter.drawPath(path);
        if (drawn.loop) PaintDirections(painter, path, PlotPen(drawn.style).color());
    }
}

// The marker over the current curve: a dashed line across the area, a ring
// at the point and its field beside it. Nothing for a marker outside the
// curve.
void PaintMarker(QPainter& painter, const Frame& frame, const Layout& layout, const PlotData& data,
                 const QFont& font) {
    if (layout.current < 0) return;
    std::optional<QPointF> point;
    if (data.marker && *data.marker >= 0 && *data.marker < static_cast<int>(data.curve.size())) {
        point = data.curve[*data.marker];
    } else if (!data.marker && data.marker_at) {
        point = data.marker_at;
    }
    if (!point) return;
    const Drawn& current = layout.curves[layout.current];
    const QRect& area = frame.area;
    const QFontMetrics metrics(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF at(frame.X(point->x()), frame.Y(plot::HeightOf(layout, current, point->y())));
    painter.setPen(QPen(kMarker, 1, Qt::DashLine));
    painter.drawLine(QPointF(at.x(), area.top() + 1), QPointF(at.x(), area.bottom() + 1));
    painter.setPen(QPen(kMarker, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, kMarkerRadius, kMarkerRadius);
    painter.setPen(kMarker);
    const QString label =
        layout.field_unit.isEmpty()
            ? QStringLiteral("H = %1").arg(Number(point->x(), 2))
            : QStringLiteral("H = %1 %2").arg(Number(point->x(), 2), layout.field_unit);
    const int width = metrics.horizontalAdvance(label) + 8;
    const bool left = at.x() + width > area.right();
    // At the top of the area, unless the point is there: then at the bottom,
    // so the text never covers the point.
    const double top = area.top() + 4;
    const bool low = at.y() - kMarkerRadius - 2 < top + metrics.height();
    const double y = low ? area.bottom() - 3 - metrics.height() : top;
    painter.drawText(QRectF(left ? at.x() - width : at.x() + 4, y, width - 4, metrics.height()),
                     left ? Qt::AlignRight : Qt::AlignLeft, label);
    painter.setBrush(Qt::NoBrush);
}

// Each curve's line and its text.
void PaintLegend(QPainter& painter, const Frame& frame, const Layout& layout, const QFont& font) {
    const QFontMetrics metrics(font);
    const std::vector<QRect> boxes = plot::LegendBoxes(layout, frame, metrics);
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        const QRect& box = boxes[n];
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(PlotPen(layout.curves[n].style, layout.curves[n].partial));
        const double middle = box.top() + box.height() / 2.0;
        painter.drawLine(QPointF(box.left(), middle), QPointF(box.left() + kSampleLength, middle));
        painter.setPen(kInk);
        const int text_width = std::max(box.width() - kSampleLength - kSampleGap, 1);
        painter.drawText(
            QRect(box.left() + kSampleLength + kSampleGap, box.top(), text_width, box.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(layout.curves[n].label, Qt::ElideRight, text_width));
    }
}

}  // namespace

QPen PlotPen(int style, bool partial) {
    if (style < 0 || style >= kPinnedStyles) {
        QPen pen(kCurve, 2);
        if (partial) pen.setDashPattern({4, 2});
        return pen;
    }
    QPen pen(kPinned[style].colour, 2);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern(QList<qreal>(kPinned[style].dashes.begin(), kPinned[style].dashes.end()));
    return pen;
}

std::optional<int> PinnedAt(QSize size, const PlotData& data, const QFont& base, QPoint at) {
    const plot::Placed placed(size, data, base);
    const QFontMetrics metrics(placed.font);
    const std::vector<QRect> boxes = plot::LegendBoxes(placed.layout, placed.frame, metrics);
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        if (boxes[n].contains(at) && placed.layout.curves[n].pinned >= 0)
            return placed.layout.curves[n].pinned;
    }
    return std::nullopt;
}

QString LegendTextAt(QSize size, const PlotData& data, const QFont& base, QPoint at) {
    const plot::Placed placed(size, data, base);
    const QFontMetrics metrics(placed.font);
    const std::vector<QRect> boxes = plot::LegendBoxes(placed.layout, placed.frame, metrics);
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        if (boxes[n].contains(at)) return placed.layout.curves[n].label;
    }
    return {};
}

namespace {

// A curve's heights at a field, linear between its points: one for a curve
// in field order, one a branch for a loop; none outside it.
std::vector<double> HeightsAtField(const std::vector<QPointF>& points, double field) {
    std::vector<double> heights;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const QPointF a = points[k - 1];
        const QPointF b = points[k];
        if (field < std::min(a.x(), b.x()) || field > std::max(a.x(), b.x())) continue;
        heights.push_back(
            b.x() == a.x() ? a.y() : a.y() + (b.y() - a.y()) * (field - a.x()) / (b.x() - a.x()));
    }
    if (points.size() == 1 && points.front().x() == field) heights.push_back(points.front().y());
    return heights;
}

}  // namespace

std::optional<PlotReading> ReadingAt(QSize size, const PlotData& data, const QFont& base,
                                     QPointF at) {
    const plot::Placed placed(size, data, base);
    const Frame& frame = placed.frame;
    if (placed.layout.curves.empty() || !QRectF(frame.area).contains(at)) return std::nullopt;
    PlotReading reading;
    reading.field = frame.FieldAt(at.x());
    reading.unit = plot::HeightUnit(placed.layout);
    double nearest = std::numeric_limits<double>::infinity();
    for (const Drawn& drawn : placed.layout.curves) {
        for (const double height : HeightsAtField(drawn.points, reading.field)) {
            const double distance = std::abs(frame.Y(height) - at.y());
            if (distance < nearest) {
                nearest = distance;
                reading.height = height;
                reading.curve = drawn.label;
            }
        }
    }
    if (!std::isfinite(nearest)) reading.height = frame.HeightAt(at.y());
    return reading;
}

PlotView ViewOf(QSize size, const PlotData& data, const QFont& font) {
    return plot::Placed(size, data, font).frame.View();
}

std::optional<double> FieldAtColumn(QSize size, const PlotData& data, const QFont& font, int x) {
    const plot::Placed placed(size, data, font);
    if (placed.layout.curves.empty() || x < placed.frame.area.left() ||
        x > placed.frame.area.right())
        return std::nullopt;
    return placed.frame.FieldAt(x + 0.5);
}

void PaintTransferPlot(QPainter& painter, QSize size, const PlotData& data) {
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const plot::Placed placed(size, data, painter.font());
    painter.setFont(placed.font);
    painter.setPen(kInk);
    const Layout& layout = placed.layout;
    if (layout.curves.empty()) {
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, data.missing);
    } else {
        const Frame& frame = placed.frame;
        PaintAxes(painter, size, frame, layout, data, placed.font);
        // A zoomed view shows part of the curves: nothing of them beyond
        // its frame.
        if (data.view) painter.setClipRect(frame.area.adjusted(1, 1, 0, 0));
        PaintCurves(painter, frame, layout);
        PaintMarker(painter, frame, layout, data, placed.font);
        painter.setClipping(false);
        PaintLegend(painter, frame, layout, placed.font);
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
    svg.setDescription(QStringLiteral("Resistance against the media field"));
    {
        QPainter painter(&svg);
        QFont font = painter.font();
        font.setFamily(QStringLiteral("sans-serif"));
        painter.setFont(font);
        PaintTransferPlot(painter, kPlotExportSize, data);
    }
    return bytes;
}

}  // namespace velmorin
