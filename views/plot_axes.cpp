#include "views/plot_axes.h"

#include <QHelpEvent>
#include <QLineF>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace velmorin {

double NiceStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double unit = raw / power;
    return (unit < 1.5 ? 1 : unit < 3 ? 2 : unit < 7 ? 5 : 10) * power;
}

int DecimalsFor(double step) {
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

std::vector<double> Ticks(double low, double high, double step) {
    std::vector<double> ticks;
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1)
        ticks.push_back(k * step == 0 ? 0.0 : k * step);
    return ticks;
}

QString TickNumber(double value, int decimals) {
    return QLocale().toString(value, 'f', std::min(decimals, 12));
}

QString SignificantNumber(double value, int digits, std::string_view separator) {
    if (!std::isfinite(value)) return QStringLiteral("\u2014");  // no number, never "nan"
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::general, digits);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (const std::size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, separator);
    return QString::fromStdString(text);
}

std::vector<AxisTick> NiceTicks(double low, double high, int parts,
                                const std::function<double(double)>& place) {
    const double step = NiceStep(high - low, parts);
    const int decimals = DecimalsFor(step);
    std::vector<AxisTick> ticks;
    for (const double value : Ticks(low, high, step))
        ticks.push_back({place(value), TickNumber(value, decimals)});
    return ticks;
}

void PaintAxisTicks(QPainter& painter, const QRect& area, AxisEdge edge,
                    const std::vector<AxisTick>& ticks, const AxisLook& look) {
    const int inset = look.inset;
    const int tick = look.tick_length;
    // An axis with grid lines takes up the grid's pen at each of its ticks,
    // with a line or not, so its SVG groups do not depend on which have one.
    const bool gridded =
        std::any_of(ticks.begin(), ticks.end(), [](const AxisTick& t) { return t.grid; });
    for (const AxisTick& t : ticks) {
        const double at = t.at;
        QLineF grid;
        QLineF mark;
        QRectF box;
        int flags = 0;
        switch (edge) {
            case AxisEdge::kLeft:
                grid = QLineF(area.left() + inset, at, area.right(), at);
                mark = QLineF(area.left() - tick, at, area.left() - inset, at);
                box = QRectF(0, at - look.label_rise, area.left() - tick - 4, look.label_height);
                flags = Qt::AlignRight | Qt::AlignVCenter;
                break;
            case AxisEdge::kRight:
                grid = QLineF(area.left() + inset, at, area.right(), at);
                mark = QLineF(area.right() + inset, at, area.right() + tick, at);
                box = QRectF(area.right() + tick + 4, at - look.label_rise, look.label_width,
                             look.label_height);
                flags = Qt::AlignLeft | Qt::AlignVCenter;
                break;
            case AxisEdge::kBottom:
                grid = QLineF(at, area.top() + inset, at, area.bottom());
                mark = QLineF(at, area.bottom() + inset, at, area.bottom() + tick);
                box = QRectF(at - look.label_width / 2, area.bottom() + tick + 2, look.label_width,
                             look.label_height);
                flags = Qt::AlignHCenter | Qt::AlignTop;
                break;
        }
        if (gridded) painter.setPen(kPlotGrid);
        if (t.grid) painter.drawLine(grid);
        painter.setPen(kPlotInk);
        painter.drawLine(mark);
        if (!t.label.isEmpty()) painter.drawText(box, flags, t.label);
    }
}

void ShowPlotToolTip(QWidget* plot, QHelpEvent& help, const QString& text) {
    if (text.isEmpty()) {
        QToolTip::hideText();
        help.ignore();
    } else {
        QToolTip::showText(help.globalPos(), text, plot);
    }
}

}  // namespace velmorin
