#include "views/plot_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmorin::plot {

std::optional<double> AtZero(const std::vector<QPointF>& points) {
    // A curve in field order passes once; a loop once a branch.
    double sum = 0;
    int passes = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k].x() == 0) {
            // A turning point at zero is one pass.
            if (k > 0 && points[k - 1] == points[k]) continue;
            sum += points[k].y();
            ++passes;
        } else if (k > 0 && points[k - 1].x() != 0 &&
                   (points[k - 1].x() < 0) != (points[k].x() < 0)) {
            const QPointF a = points[k - 1];
            const QPointF b = points[k];
            sum += a.y() + (b.y() - a.y()) * (0 - a.x()) / (b.x() - a.x());
            ++passes;
        }
    }
    if (passes == 0) return std::nullopt;
    return passes == 1 ? sum : sum / passes;
}

double HeightOf(const Layout& layout, const Drawn& drawn, double r) {
    switch (layout.heights) {
        case Heights::kPercent:
            return (r - *drawn.r0) / *drawn.r0 * 100;
        case Heights::kRelative:
            return r / *drawn.r0;
        case Heights::kOwn:
            break;
    }
    return r;
}

namespace {

// The R a curve is drawn relative to: its R at H = 0, or, for a curve that
// stopped short of 0, its R nearest to H = 0.
std::optional<double> ReferenceOf(const std::vector<QPointF>& points) {
    if (const std::optional<double> r0 = AtZero(points)) return r0;
    if (points.empty()) return std::nullopt;
    return std::min_element(
               points.begin(), points.end(),
               [](const QPointF& a, const QPointF& b) { return std::abs(a.x()) < std::abs(b.x()); })
        ->y();
}

// As many columns as the widest text allows; on a narrow plot with more than
// four curves two, their texts shortened.
void PlaceLegend(Layout& layout, QSize size, const QFontMetrics& metrics) {
    if (layout.curves.size() <= 1) return;
    int widest = 0;
    for (const Drawn& drawn : layout.curves)
        widest = std::max(widest, metrics.horizontalAdvance(drawn.label));
    const int room = std::max(size.width() - 2 * kLegendMargin, 1);
    const int n = static_cast<int>(layout.curves.size());
    layout.legend_column_width =
        std::min(kSampleLength + kSampleGap + widest + 2 + kLegendColumnGap, room);
    layout.legend_columns = std::clamp(room / layout.legend_column_width, 1, n);
    if (layout.legend_columns == 1 && n > 4 && room >= 2 * kNarrowestColumn) {
        layout.legend_columns = 2;
        layout.legend_column_width = room / 2;
    }
    layout.legend_rows = (n + layout.legend_columns - 1) / layout.legend_columns;
}

}  // namespace

Layout LayoutOf(const PlotData& data, QSize size, const QFontMetrics& metrics) {
    Layout layout;
    std::vector<bool> ohms;
    const int shown_as = data.curve.empty() ? -1 : data.current_pinned.value_or(-1);
    // The fields' kind of the current curve, else of the first pinned one:
    // curves of the other kind share no axis with it.
    std::optional<QString> unit;
    if (!data.curve.empty()) unit = data.field_unit;
    for (const PlotCurve& pinned : data.pinned) {
        if (!unit && !pinned.points.empty()) unit = pinned.field_unit;
    }
    layout.field_unit = unit.value_or(QString());
    for (std::size_t n = 0; n < data.pinned.size(); ++n) {
        const PlotCurve& pinned = data.pinned[n];
        if (pinned.points.empty() || pinned.field_unit != layout.field_unit) continue;
        const int index = static_cast<int>(n);
        layout.curves.push_back({pinned.points, pinned.style, pinned.label, std::nullopt, index,
                                 index == shown_as, index == shown_as && data.partial,
                                 pinned.loop});
        ohms.push_back(pinned.ohms);
    }
    if (!data.curve.empty() && shown_as < 0) {
        layout.curves.push_back({data.curve, kCurrentStyle, data.label, std::nullopt, -1, true,
                                 data.partial, data.loop});
        ohms.push_back(data.ohms);
    }
    if (layout.curves.empty()) return layout;
    layout.ohms = ohms.front();
    layout.mixed = std::any_of(ohms.begin(), ohms.end(), [&](bool o) { return o != ohms[0]; });
    layout.heights = data.axis == YAxis::kDeltaPercent ? Heights::kPercent
                     : data.axis == YAxis::kRelative   ? Heights::kRelative
                     : layout.mixed                    ? Heights::kPercent
                                                       : Heights::kOwn;
    for (Drawn& drawn : layout.curves) {
        layout.two_sided |= drawn.points.front().x() < 0;
        if (layout.Relative()) drawn.r0 = ReferenceOf(drawn.points);
    }
    // Without an R0 a curve cannot be drawn relative to it.
    if (layout.Relative())
        std::erase_if(layout.curves, [](const Drawn& d) { return !d.r0 || *d.r0 == 0; });
    const auto current = std::find_if(layout.curves.begin(), layout.curves.end(),
                                      [](const Drawn& d) { return d.current; });
    if (current != layout.curves.end())
        layout.current = static_cast<int>(current - layout.curves.begin());
    for (Drawn& drawn : layout.curves) {
        for (QPointF& point : drawn.points)
            point.setY(HeightOf(layout, drawn, point.y()));
    }
    PlaceLegend(layout, size, metrics);
    return layout;
}

int LegendHeight(const Layout& layout, const QFontMetrics& metrics) {
    if (layout.legend_rows == 0) return 0;
    return layout.legend_rows * (metrics.height() + kLegendRowGap) + 8;
}

Frame::Frame(QSize size, const Layout& layout, int legend_height,
             const std::optional<PlotView>& view)
    : area(kLeft, kTop, std::max(size.width() - kLeft - kRight, 1),
           std::max(size.height() - kTop - kBottom - legend_height, 1)) {
    if (view) {
        h_low = view->h_low;
        h_high = view->h_high;
        r_low = view->r_low;
        r_high = view->r_high;
        return;
    }
    h_low = layout.two_sided ? -1 : 0;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    double left = low;
    double right = -low;
    for (const Drawn& drawn : layout.curves) {
        for (const QPointF& p : drawn.points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
            left = std::min(left, p.x());
            right = std::max(right, p.x());
        }
    }
    if (!layout.field_unit.isEmpty() && left < right) {
        h_low = left;
        h_high = right;
    }
    if (!(low <= high)) return;
    const double span = high - low;
    const double pad = span > 0 ? span * 0.06 : std::max(std::abs(low) * 1e-4, 1e-6);
    r_low = low - pad;
    r_high = high + pad;
}

std::vector<QRect> LegendBoxes(const Layout& layout, const Frame& frame,
                               const QFontMetrics& metrics) {
    std::vector<QRect> boxes;
    if (layout.legend_rows == 0) return boxes;
    const int top = frame.area.bottom() + kBottom;
    const int row_height = metrics.height() + kLegendRowGap;
    for (std::size_t n = 0; n < layout.curves.size(); ++n) {
        const int column = static_cast<int>(n) / layout.legend_rows;
        const int row = static_cast<int>(n) % layout.legend_rows;
        boxes.emplace_back(kLegendMargin + column * layout.legend_column_width,
                           top + row * row_height, layout.legend_column_width - kLegendColumnGap,
                           metrics.height());
    }
    return boxes;
}

QFont PlotFont(QFont font) {
    font.setPixelSize(kFontPixels);
    return font;
}

QString HeightUnit(const Layout& layout) {
    switch (layout.heights) {
        case Heights::kPercent:
            return QStringLiteral("%");
        case Heights::kRelative:
            return QString();
        case Heights::kOwn:
            break;
    }
    return layout.ohms ? QStringLiteral("\u03a9") : QString();
}

namespace {

Layout LayoutAt(QSize size, const PlotData& data, const QFont& font) {
    return LayoutOf(data, size, QFontMetrics(font));
}

}  // namespace

Placed::Placed(QSize size, const PlotData& data, const QFont& base)
    : font(PlotFont(base)),
      layout(LayoutAt(size, data, font)),
      frame(size, layout, LegendHeight(layout, QFontMetrics(font)), data.view) {}

}  // namespace velmorin::plot
