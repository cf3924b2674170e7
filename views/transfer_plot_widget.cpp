// The transfer plot on the screen: painting, the crosshair and what the
// mouse does (views/transfer_plot.h TransferPlot).
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "support/number_text.h"
#include "views/plot_axes.h"
#include "views/plot_layout.h"
#include "views/transfer_plot.h"

namespace velmorin {
namespace {

// A press that moves less than this is a click.
constexpr int kDragThreshold = 4;
// One notch of the wheel zooms by this factor.
constexpr double kWheelZoom = 1.25;
const QColor kCrosshair(0x55, 0x55, 0x55);

}  // namespace

TransferPlot::TransferPlot(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // widget each time or old pixels remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, and the crosshair would
    // not follow a hovering pointer.
    setMouseTracking(true);
}

// The zoom in force survives new data: a view that comes in with the argument is dropped in favour
// of the current one.
void TransferPlot::SetData(PlotData data) {
    const std::optional<PlotView> view = data_.view;
    data_ = std::move(data);
    data_.view = view;
    update();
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

// The qualified name is needed, since the plain one would find this member instead of the free
// function.
std::optional<int> TransferPlot::PinnedAt(QPoint at) const {
    return velmorin::PinnedAt(size(), data_, font(), at);
}

void TransferPlot::ResetView() {
    if (!data_.view) return;
    data_.view.reset();
    update();
}

// Keeps the point under the pointer in place and divides the distance of each view edge from it by
// the factor, so above 1 zooms in. With factor 1.25 around field 100, a range of 0 to 500 becomes
// 20 to 420, and 100 still lies a fifth of the way along.
void TransferPlot::ZoomAt(QPointF at, double factor) {
    const plot::Placed placed(size(), data_, font());
    // Written as a negation so that NaN is turned away along with zero and negative factors.
    if (placed.layout.curves.empty() || !(factor > 0)) return;
    const plot::Frame& frame = placed.frame;
    // A pointer over the margins zooms around the nearest edge of the area. QRect's right() and
    // bottom() name the last pixel inside, hence the + 1 to reach the edge itself.
    const double field =
        frame.FieldAt(std::clamp<double>(at.x(), frame.area.left(), frame.area.right() + 1));
    const double height =
        frame.HeightAt(std::clamp<double>(at.y(), frame.area.top(), frame.area.bottom() + 1));
    const auto scaled = [factor](double centre, double value) {
        return centre + (value - centre) / factor;
    };
    PlotView view = frame.View();
    view = {scaled(field, view.h_low), scaled(field, view.h_high), scaled(height, view.r_low),
            scaled(height, view.r_high)};
    // Not beyond what doubles can tell apart.
    if (!(view.h_high - view.h_low > 1e-9 * std::max(1.0, std::abs(field))) ||
        !(view.r_high - view.r_low > 1e-12 * std::max(1.0, std::abs(height))))
        return;
    // Stored only after the range checks, so a refused zoom leaves the previous view in force.
    data_.view = view;
    update();
}

std::optional<PlotReading> TransferPlot::Reading() const {
    if (!pointer_) return std::nullopt;
    return ReadingAt(size(), data_, font(), *pointer_);
}

bool TransferPlot::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    ShowPlotToolTip(this, *help, LegendTextAt(size(), data_, font(), help->pos()));
    return true;
}

void TransferPlot::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The plot goes first, as it would otherwise paint over the crosshair.
    PaintTransferPlot(painter, size(), data_);
    PaintCrosshair(painter);
}

// Lines through the pointer across the plotting area and, in a box at the
// area's top left, what they read: the field, the nearest curve's height
// there in the axis's unit, and the curve.
void TransferPlot::PaintCrosshair(QPainter& painter) const {
    const std::optional<PlotReading> reading = Reading();
    if (!reading || pressed_) return;
    const plot::Placed placed(size(), data_, font());
    const QRect& area = placed.frame.area;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kCrosshair, 1, Qt::DotLine));
    // pointer_ is set here, because Reading() returns nothing without it.
    const QPoint at = pointer_->toPoint();
    painter.drawLine(at.x(), area.top() + 1, at.x(), area.bottom());
    painter.drawLine(area.left() + 1, at.y(), area.right(), at.y());
    const std::string separator = DecimalSeparatorFromLocale();
    QString text = QStringLiteral("H = %1, %2")
                       .arg(SignificantNumber(reading->field, 6, separator),
                            SignificantNumber(reading->height, 6, separator));
    if (!reading->unit.isEmpty()) text += QLatin1Char(' ') + reading->unit;
    if (!reading->curve.isEmpty() && placed.layout.curves.size() > 1)
        text += QStringLiteral(" \u2014 ") + reading->curve;
    painter.setFont(placed.font);
    const QFontMetrics metrics(placed.font);
    // The 12 pixels are the box's offset of 4 plus its extra width of 8, so a long text cannot
    // push the box past the area's right side.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, area.width() - 12);
    const QRect box(area.left() + 4, area.top() + 4, metrics.horizontalAdvance(shown) + 8,
                    metrics.height() + 4);
    painter.fillRect(box, QColor(255, 255, 255, 225));
    painter.setPen(kPlotInk);
    painter.drawText(box, Qt::AlignCenter, shown);
}

void TransferPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = event->position().toPoint();
    // Drags are measured from this snapshot rather than from the last move, so rounding does not
    // build up.
    pressed_view_ = ViewOf(size(), data_, font());
    dragged_ = false;
}

void TransferPlot::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position();
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint moved = event->position().toPoint() - *pressed_;
        // Once set, this stays set until release: dragging back to the start does not turn the
        // gesture into a click again. A move of (2, 1) counts 3 and is still a click; (3, 1)
        // counts 4 and is a drag.
        dragged_ |= moved.manhattanLength() >= kDragThreshold;
        if (dragged_) {
            // The view moves with the pointer: what was under it stays there.
            const plot::Placed placed(size(), data_, font());
            const QRect& area = placed.frame.area;
            // With an area 400 pixels wide showing a span of 1000, a move of 40 to the right gives
            // 100, and both ends drop by that much.
            const double dh = moved.x() * (pressed_view_.h_high - pressed_view_.h_low) /
                              std::max(area.width(), 1);
            // Added to the view where dh is subtracted, since pixel rows count downwards while
            // heights grow upwards.
            const double dr = moved.y() * (pressed_view_.r_high - pressed_view_.r_low) /
                              std::max(area.height(), 1);
            data_.view = PlotView{pressed_view_.h_low - dh, pressed_view_.h_high - dh,
                                  pressed_view_.r_low + dr, pressed_view_.r_high + dr};
        }
    }
    update();
}

void TransferPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    // Read before the state is cleared, which happens ahead of the callback so that it finds no
    // press in progress.
    const bool click = !dragged_;
    pressed_.reset();
    dragged_ = false;
    update();
    if (!click || !on_field_chosen) return;
    if (const std::optional<double> field =
            FieldAtColumn(size(), data_, font(), event->position().toPoint().x());
        field && ReadingAt(size(), data_, font(), event->position()))
        on_field_chosen(*field);
}

void TransferPlot::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for a standard notch; finer wheels give fractions. A delta of 60 zooms by
    // about 1.118, and -120 by 0.8.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return QWidget::wheelEvent(event);
    ZoomAt(event->position(), std::pow(kWheelZoom, notches));
    event->accept();
}

void TransferPlot::leaveEvent(QEvent* event) {
    // With no pointer Reading() is empty, so the crosshair disappears at the next paint.
    pointer_.reset();
    update();
    QWidget::leaveEvent(event);
}

}  // namespace velmorin
