/*
 * Composes the final picture for a widget of a given size, from either a ready image or an
 * AngleMap. A ready image is scaled and centred on a background of its own corner colour. For a
 * map, LayoutMap first decides where the map and its colour bar go; the scaled map is then
 * painted, stripes are blended into its pixels, and the arrows of magnetization and current
 * follow. Labels, colour bar and arrow scale come last, and only if the map is large enough for
 * them. The helpers share the layout's rectangles and row heights, so sizes reserved there must
 * match what is drawn here.
 */
#include "views/composed_picture.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

#include "views/plot_axes.h"

namespace velmorin {
namespace {

const QColor kAround(0x20, 0x22, 0x26);
const QColor kBarInk(0xe8, 0xe8, 0xe8);
constexpr int kBarWidth = 14;
constexpr int kBarMargin = 10;
constexpr int kBarFontPixels = 11;
// A map smaller than this on either side is shown alone, without labels.
constexpr int kLeastLabelledMap = 8;

QString AngleText(double radians) {
    return QLocale().toString(radians, 'g', 4);
}

// A size in pixels, not points, because the rows and strips that hold the text are laid out in
// pixels.
QFont LabelFont(const QPainter& painter) {
    QFont font = painter.font();
    font.setPixelSize(kBarFontPixels);
    return font;
}

// A current density as "1.23·10¹⁰ A/m²".
QString DensityText(double density) {
    // Written as a negation so that NaN is caught along with zero and negatives, for which the
    // logarithm below has no usable value.
    if (!(density > 0)) return QStringLiteral("0 A/m\u00b2");
    const int exponent = static_cast<int>(std::floor(std::log10(density)));
    // For 1.23e10 the exponent is 10 and the mantissa 1.23.
    const double mantissa = density / std::pow(10.0, exponent);
    static const char16_t kSuperscripts[] =
        u"\u2070\u00b9\u00b2\u00b3\u2074\u2075\u2076\u2077"
        u"\u2078\u2079";
    QString power;
    // Superscript digits are not contiguous in Unicode, so each digit indexes the table; the sign
    // is left out here and put in front afterwards.
    for (const QChar c : QString::number(std::abs(exponent)))
        power += QChar(kSuperscripts[c.digitValue()]);
    if (exponent < 0) power.prepend(QChar(0x207b));
    return QStringLiteral("%1\u00b710%2 A/m\u00b2")
        .arg(QLocale().toString(mantissa, 'g', 3), power);
}

// Where everything of a map goes in the widget.
struct MapLayout {
    QRect map;
    QRect bar;  // the strip at the right or the band under the labels; empty: none
    bool bar_under = false;
    bool labelled = false;  // the labels' rows above and below the map
};

// The largest size of w x h (any unit) inside aw x ah, at least 1 x 1 where
// there is room at all.
QSize Fitted(double w, double h, int aw, int ah) {
    // An invalid size is returned where there is no room or the map has no extent, NaN included.
    // It also ensures that the upper bounds of the clamps below are at least 1.
    if (aw < 1 || ah < 1 || !(w > 0) || !(h > 0)) return {};
    // The tighter side sets the scale: 200 x 100 in 300 x 300 gives min(1.5, 3) = 1.5, hence 300 x
    // 150.
    const double scale = std::min(aw / w, ah / h);
    // The 1e-9 keeps an exact fit from losing a pixel to rounding before the floor. The lower
    // bound keeps thin maps visible: 1000 x 1 in 100 x 100 would otherwise be 0 high.
    return {std::clamp(static_cast<int>(std::floor(w * scale + 1e-9)), 1, aw),
            std::clamp(static_cast<int>(std::floor(h * scale + 1e-9)), 1, ah)};
}

// A height in pixels, not a count: one row for the edge label and, for a map with a size, a second
// for the scale bar with 4 pixels to spare. DrawLabels relies on this room.
int BottomRows(const AngleMap& map) {
    return map.HasSize() ? 2 * kLabelRow + 4 : kLabelRow;
}

// Tries the map with the colour bar beside it and with the bar under it, and keeps whichever gives
// the map more area; a tie goes to beside. Here `current` means that the map has a current
// density, whether or not its arrows are shown.
MapLayout LayoutMap(const AngleMap& map, QSize size, bool current) {
    const double w = map.Width();
    const double h = map.Height();
    const int labels = kLabelRow + BottomRows(map);
    const int band = kColourBarBand + (current ? kArrowScaleBand : 0);
    const QSize beside = Fitted(w, h, size.width() - kColourBarStrip, size.height() - labels);
    const QSize under = Fitted(w, h, size.width(), size.height() - labels - band);
    MapLayout layout;
    // Widened to 64 bits so that the products cannot overflow an int.
    const bool use_under =
        under.width() * qint64(under.height()) > beside.width() * qint64(beside.height());
    const QSize chosen = use_under ? under : beside;
    // An invalid size from Fitted is -1 x -1, so it ends up here too. The bar stays empty and the
    // labels off.
    if (std::min(chosen.width(), chosen.height()) < kLeastLabelledMap) {
        // No room for labels and bar: the map alone, centred.
        const QSize bare = Fitted(w, h, size.width(), size.height());
        layout.map = QRect(
            QPoint((size.width() - bare.width()) / 2, (size.height() - bare.height()) / 2), bare);
        return layout;
    }
    layout.labelled = true;
    layout.bar_under = use_under;
    if (use_under) {
        // Everything from the top label to the band is centred as one block, not the map alone. It
        // fits because Fitted was given the height without labels and band.
        const int block = kLabelRow + chosen.height() + BottomRows(map) + band;
        const QPoint at((size.width() - chosen.width()) / 2, (size.height() - block) / 2);
        layout.map = QRect(at + QPoint(0, kLabelRow), chosen);
        // A narrow map still gets a band of at least kColourBandLeast, as far as the widget is
        // wide enough, so that the numbers at its ends leave room for colours.
        const int width = std::min(size.width(), std::max(chosen.width(), kColourBandLeast));
        // QRect's bottom() is the last row inside, so the row after it is bottom() + 1.
        layout.bar = QRect((size.width() - width) / 2, layout.map.bottom() + 1 + BottomRows(map),
                           width, band);
    } else {
        // The map is centred in what the strip leaves free, while the strip itself takes the
        // widget's full height.
        const int room = size.width() - kColourBarStrip;
        const int block = kLabelRow + chosen.height() + BottomRows(map);
        layout.map = QRect(
            QPoint((room - chosen.width()) / 2, (size.height() - block) / 2 + kLabelRow), chosen);
        layout.bar = QRect(room, 0, kColourBarStrip, size.height());
    }
    return layout;
}

// Cells more than half under a stripe, hatched and outlined through a mask
// at the map's size: a cell spans the node squares' centres, from column
// j + 1/2 to j + 3/2 and, row 0 at the bottom, up from row i + 1/2.
void DrawStripes(QImage& image, const AngleMap& map, const QRect& area) {
    // The coverage grid is one smaller each way than the map's squares, since its cells lie
    // between their centres.
    const int cell_rows = map.rows - 1;
    const int cell_cols = map.cols - 1;
    if (cell_rows < 1 || cell_cols < 1 || map.coverage.empty()) return;
    const double sx = static_cast<double>(area.width()) / map.cols;
    const double sy = static_cast<double>(area.height()) / map.rows;
    const auto covered = [&](int x, int y) {
        // From a pixel's centre to cell units. With squares 10 pixels wide, x = 4 gives -0.05,
        // before the first cell, and x = 5 gives 0.05, in cell 0.
        const double cx = (x + 0.5) / sx - 0.5;
        const double cy = (area.height() - 1 - y + 0.5) / sy - 0.5;
        // Must come before the casts: they cut towards zero, which would turn -0.05 into cell 0
        // and widen the stripe by half a square.
        if (cx < 0 || cy < 0) return false;
        const int j = static_cast<int>(cx);
        const int i = static_cast<int>(cy);
        return i < cell_rows && j < cell_cols &&
               map.coverage[static_cast<std::size_t>(i) * cell_cols + j] > 0.5;
    };
    std::vector<char> mask(static_cast<std::size_t>(area.width()) * area.height());
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x)
            mask[static_cast<std::size_t>(y) * area.width() + x] = covered(x, y);
    }
    // Positions off the mask count as uncovered, so a stripe cut off by the map's border is
    // outlined there too.
    const auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < area.width() && y < area.height() &&
               mask[static_cast<std::size_t>(y) * area.width() + x];
    };
    const auto blend = [](QRgb under, int alpha) {
        // Moves a channel towards white by alpha / 255: 55 becomes 188 at alpha 170 and 125 at
        // alpha 90.
        const auto mix = [alpha](int c) { return c + (255 - c) * alpha / 255; };
        return qRgb(mix(qRed(under)), mix(qGreen(under)), mix(qBlue(under)));
    };
    for (int y = 0; y < area.height(); ++y) {
        // Pixels are written directly, with no painter to clip them, so the area must lie wholly
        // inside the image, and the image must have 32-bit pixels.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(area.top() + y)) + area.left();
        for (int x = 0; x < area.width(); ++x) {
            if (!at(x, y)) continue;
            const bool edge = !at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1);
            if (edge) {
                line[x] = blend(line[x], 170);
            } else if ((x + y) % 6 == 0) {
                line[x] = blend(line[x], 90);
            }
        }
    }
}

struct Arrow {
    // The arrow's middle, in image pixels: DrawCurrent hands it to DrawArrow as such.
    QPointF from;
    // The block's mean current density in the element's axes, y up.
    double jx, jy;
};

// `largest` sets the scale for both the arrows' lengths and the legend's number; 0 means there is
// nothing to draw.
struct Arrows {
    std::vector<Arrow> arrows;
    double largest = 0;  // |J| of the largest block's mean, A/m²
    double spacing = 0;  // pixels between arrows
};

Arrows ArrowsOf(const AngleMap& map, const QRect& area) {
    Arrows result;
    const int cell_rows = map.rows - 1;
    const int cell_cols = map.cols - 1;
    if (cell_rows < 1 || cell_cols < 1 || map.density.empty()) return result;
    const double sx = static_cast<double>(area.width()) / map.cols;
    const double sy = static_cast<double>(area.height()) / map.rows;
    // Cells per block side, rounded up so that arrows are at least kArrowSpacing apart on both
    // axes. Squares 0.4 of that spacing wide give ceil(2.5) = 3.
    const int block = std::max(1, static_cast<int>(std::ceil(kArrowSpacing / std::min(sx, sy))));
    for (int bi = 0; bi < cell_rows; bi += block) {
        for (int bj = 0; bj < cell_cols; bj += block) {
            const int ei = std::min(bi + block, cell_rows), ej = std::min(bj + block, cell_cols);
            double jx = 0, jy = 0;
            for (int i = bi; i < ei; ++i) {
                for (int j = bj; j < ej; ++j) {
                    const std::size_t c = static_cast<std::size_t>(i) * cell_cols + j;
                    jx += map.density[2 * c];
                    jy += map.density[2 * c + 1];
                }
            }
            // Counts the cells really summed, as blocks at the far edges may be cut short;
            // dividing by the full block would make their arrows too small.
            const double n = static_cast<double>(ei - bi) * (ej - bj);
            // The block's centre: cell centres lie on node-square corners.
            const double x = 0.5 * (bj + ej);
            const double y = 0.5 * (bi + ei);
            // The half square shifts cell units to square units: a block of cell 0 alone has x =
            // 0.5 and lands at 1.0, the border between squares 0 and 1. Rows are counted down from
            // the top of the map.
            result.arrows.push_back(
                {area.topLeft() + QPointF((x + 0.5) * sx, (map.rows - 0.5 - y) * sy), jx / n,
                 jy / n});
            result.largest = std::max(result.largest, std::hypot(jx / n, jy / n));
        }
    }
    // Taken along the squares' shorter side, so that an arrow in any direction stays within its
    // spacing.
    result.spacing = block * std::min(sx, sy);
    return result;
}

// One arrow from its middle, in the screen's y (down).
void DrawArrow(QPainter& painter, QPointF middle, double length, double angle) {
    const QPointF step(std::cos(angle), std::sin(angle));
    const QPointF head = middle + 0.5 * length * step;
    painter.drawLine(middle - 0.5 * length * step, head);
    // Barbs grow with the arrow up to 5 pixels: 3.5 at length 10, 5 at length 20. A turn of 2.6
    // rad, about 149 degrees, points them back from the head.
    const double barb = std::min(0.35 * length, 5.0);
    for (const double turn : {2.6, -2.6})
        painter.drawLine(head,
                         head + barb * QPointF(std::cos(angle + turn), std::sin(angle + turn)));
}

// Two passes: a dark edge, then the arrow colour over it.
template <typename Draw>
void TwoPasses(QPainter& painter, Draw draw) {
    // All dark edges are drawn before any colour, so no arrow's edge covers a neighbour's coloured
    // line. The widths 3.2 and 1.6 leave 0.8 pixels of edge on each side.
    for (const int pass : {0, 1}) {
        painter.setPen(pass == 0 ? QPen(QColor(0, 0, 0, 170), 3.2, Qt::SolidLine, Qt::RoundCap)
                                 : QPen(kArrowColour, 1.6, Qt::SolidLine, Qt::RoundCap));
        draw();
    }
}

void DrawCurrent(QImage& image, const Arrows& arrows, const QRect& area) {
    if (!(arrows.largest > 0)) return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps arrows near the border from running into the labels and the bar.
    painter.setClipRect(area);
    TwoPasses(painter, [&] {
        for (const Arrow& a : arrows.arrows) {
            // Length is proportional to the block's mean. At a spacing of 20 the largest is 18
            // pixels long and one half as strong 9; those under 2 pixels are left out.
            const double length = 0.9 * arrows.spacing * std::hypot(a.jx, a.jy) / arrows.largest;
            // Screen y runs down, the element's y up.
            if (length >= 2) DrawArrow(painter, a.from, length, std::atan2(-a.jy, a.jx));
        }
    });
}

// The magnetization's arrows: one per block of squares, the block's mean
// in-plane direction, all of one length, white with a dark edge so they read
// on every colour of the map and apart from the current's magenta. With the
// current drawn on the same blocks, the blocks start half a block in along
// both axes (the edge blocks partial), so the two kinds of arrows alternate
// instead of lying on each other.
void DrawDirections(QImage& image, const AngleMap& map, const QRect& area, bool between) {
    if (map.directions.empty() || map.rows < 1 || map.cols < 1) return;
    const double sx = static_cast<double>(area.width()) / map.cols;
    const double sy = static_cast<double>(area.height()) / map.rows;
    const int block = std::max(1, static_cast<int>(std::ceil(kArrowSpacing / std::min(sx, sy))));
    // Depends only on the block size, not on how well the directions in the block agree.
    const double length = 0.7 * block * std::min(sx, sy);
    if (length < 3) return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    for (const int pass : {0, 1}) {
        painter.setPen(pass == 0 ? QPen(QColor(0, 0, 0, 170), 3.0, Qt::SolidLine, Qt::RoundCap)
                                 : QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
        // With blocks of 4 the shift is 2 and the rows are grouped 0-1, 2-5, 6-9. Blocks of 1 need
        // no shift: these arrows sit at square centres and the current's at square corners,
        // already half a square apart.
        const int shift = between ? block / 2 : 0;
        for (int first_i = -shift; first_i < map.rows; first_i += block) {
            for (int first_j = -shift; first_j < map.cols; first_j += block) {
                // The first block starts before the map when shifted, so both ends are cut to real
                // squares before anything is indexed.
                const int bi = std::max(first_i, 0), bj = std::max(first_j, 0);
                const int ei = std::min(first_i + block, map.rows);
                const int ej = std::min(first_j + block, map.cols);
                double mx = 0, my = 0;
                for (int i = bi; i < ei; ++i) {
                    for (int j = bj; j < ej; ++j) {
                        const std::size_t c = static_cast<std::size_t>(i) * map.cols + j;
                        mx += map.directions[2 * c];
                        my += map.directions[2 * c + 1];
                    }
                }
                // Directions that cancel out, or squares without an in-plane part, leave no
                // direction to draw.
                if (!(std::hypot(mx, my) > 0)) continue;
                // Directions belong to the squares themselves, so the half-square offset used in
                // ArrowsOf is absent. A cut block's arrow sits in the middle of the part that
                // remains.
                const QPointF middle = area.topLeft() + QPointF(0.5 * (bj + ej) * sx,
                                                                (map.rows - 0.5 * (bi + ei)) * sy);
                DrawArrow(painter, middle, length, std::atan2(-my, mx));
            }
        }
    }
}

// The arrows' scale in `box`: the largest arrow, and what it stands for.
void DrawArrowScale(QPainter& painter, const Arrows& arrows, const QRect& box) {
    if (!(arrows.largest > 0) || box.isEmpty()) return;
    // The 0.9 must equal the factor in DrawCurrent, or the sample would not be as long as the
    // largest arrow on the map. A narrow box shortens it.
    const double length = std::min(0.9 * arrows.spacing, box.width() - 4.0);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF middle(box.left() + 2 + length / 2, box.top() + 5);
    TwoPasses(painter, [&] { DrawArrow(painter, middle, length, 0); });
    // The painter is shared with the caller, so the smoothing is switched off again.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(kBarInk);
    painter.drawText(QRect(box.left(), box.top() + 9, box.width(), box.height() - 9),
                     Qt::AlignLeft | Qt::AlignTop, DensityText(arrows.largest));
}

void DrawColourBar(QPainter& painter, const AngleMap& map, const QRect& strip, int reserved) {
    const int text = kBarFontPixels + 6;
    // Two text rows above the bar hold the title and the largest angle, one below the smallest.
    // For a strip 300 high with 60 reserved the bar starts 44 down and is 300 - 20 - 51 - 60 = 169
    // high.
    const QRect bar(strip.left() + kBarMargin, strip.top() + kBarMargin + 2 * text, kBarWidth,
                    strip.height() - 2 * kBarMargin - 3 * text - reserved);
    // Also keeps the division by height - 1 below away from zero.
    if (bar.height() < 8) return;
    for (int y = 0; y < bar.height(); ++y) {
        // The top row is t = 1, the largest angle, and the last row t = 0, matching the labels.
        painter.fillRect(bar.left(), bar.top() + y, bar.width(), 1,
                         QColor(AngleColour(1 - static_cast<double>(y) / (bar.height() - 1))));
    }
    painter.setPen(kBarInk);
    const int label_x = strip.left() + 4;
    painter.drawText(QRect(label_x, strip.top() + kBarMargin, strip.width() - 6, text),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u03b8 (rad)"));
    painter.drawText(QRect(label_x, bar.top() - text, strip.width() - 6, text),
                     Qt::AlignLeft | Qt::AlignVCenter, AngleText(map.largest));
    painter.drawText(QRect(label_x, bar.bottom() + 2, strip.width() - 6, text),
                     Qt::AlignLeft | Qt::AlignVCenter, AngleText(map.smallest));
}

void DrawColourBand(QPainter& painter, const AngleMap& map, const QRect& band) {
    const QFontMetrics metrics(painter.font());
    const QString low = AngleText(map.smallest);
    const QString high = AngleText(map.largest);
    constexpr int kGap = 6;
    const int text = kBarFontPixels + 6;
    // Measured with the painter's current font, so the label font must be set before this is
    // called.
    const int low_width = metrics.horizontalAdvance(low) + kGap;
    const int high_width = metrics.horizontalAdvance(high) + kGap;
    // The bar gets the width that the two numbers leave over.
    const QRect bar(band.left() + low_width, band.top() + kBarMargin,
                    band.width() - low_width - high_width, kBarWidth);
    if (bar.width() < 8) return;
    for (int x = 0; x < bar.width(); ++x) {
        painter.fillRect(bar.left() + x, bar.top(), 1, bar.height(),
                         QColor(AngleColour(static_cast<double>(x) / (bar.width() - 1))));
    }
    painter.setPen(kBarInk);
    painter.drawText(QRect(band.left(), bar.top(), low_width - kGap, bar.height()),
                     Qt::AlignRight | Qt::AlignVCenter, low);
    painter.drawText(QRect(bar.right() + 1 + kGap, bar.top(), high_width, bar.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, high);
    painter.drawText(QRect(bar.left(), bar.bottom() + 2, bar.width(), text), Qt::AlignCenter,
                     QStringLiteral("\u03b8 (rad)"));
}

// A bar of 1, 2 or 5 times a power of ten µm, at most a quarter of the
// element's width, at the map's left, at height y.
void DrawScaleBar(QPainter& painter, const AngleMap& map, const QRect& area, int y) {
    // The width of all squares as drawn, which the area spans. ElementWidthUm can be one square
    // less and would give a wrong scale. It must be above 0, so only maps with a size come here.
    const double width_um = map.cols * map.hx_um;
    double length = NiceStep(width_um, 4);
    // Repeats until the limit of a quarter holds, whatever the first step was; the second test
    // ends the loop should the length reach 0.
    while (length > width_um / 4 && length > 0)
        length = NiceStep(length, 2);
    // If 2 µm span 400 pixels, a bar of 0.5 µm is 100 pixels long.
    const double pixels = length * area.width() / width_um;
    painter.drawLine(QPointF(area.left(), y), QPointF(area.left() + pixels, y));
    for (const double x : {static_cast<double>(area.left()), area.left() + pixels})
        painter.drawLine(QPointF(x, y - 4), QPointF(x, y + 4));
    painter.drawText(
        QRect(static_cast<int>(area.left() + pixels) + 6, y - kLabelRow / 2, 120, kLabelRow),
        Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("%1 \u00b5m").arg(QLocale().toString(length, 'g', 3)));
}

// Above the map the track direction, below it the air-bearing edge and, for
// a physical design, the µm scale bar; texts cut to the map's width.
void DrawLabels(QPainter& painter, const AngleMap& map, const QRect& area, const QRect& rows) {
    const QFontMetrics metrics(painter.font());
    // With the band under the map the rows may be wider than the map, which leaves longer texts
    // uncut.
    const int room = rows.width();
    // The clip set next would otherwise stay on the shared painter and cut off the colour bar
    // drawn after the labels.
    painter.save();
    painter.setClipRect(rows);
    const QRect top(rows.left(), area.top() - kLabelRow, room, kLabelRow);
    const QRect edge(top.left(), area.bottom() + 1, room, kLabelRow);
    // For nodes this is the span from first to last: 101 nodes 0.01 µm apart read 1 µm.
    const QString across = map.HasSize()
                               ? QStringLiteral("\u2190 across the track: %1 \u00b5m \u2192")
                                     .arg(QLocale().toString(map.ElementWidthUm(), 'g', 4))
                               : QStringLiteral("\u2190 across the track \u2192");
    painter.setPen(kBarInk);
    painter.drawText(top, Qt::AlignCenter, metrics.elidedText(across, Qt::ElideRight, room));
    painter.drawText(edge, Qt::AlignCenter,
                     metrics.elidedText(QStringLiteral("air-bearing edge: the media field enters "
                                                       "here"),
                                        Qt::ElideRight, room));
    // The middle of the second row under the map, which BottomRows reserves only for maps with a
    // size.
    if (map.HasSize()) DrawScaleBar(painter, map, area, edge.bottom() + 1 + kLabelRow / 2);
    painter.restore();
}

}  // namespace

int WholeFactor(QSize natural, QSize area) {
    if (natural.isEmpty() || area.isEmpty()) return 0;
    // Integer division gives the largest whole enlargement that fits both ways: 300 x 200 in 1000
    // x 500 gives min(3, 2) = 2. It is 0 when the picture is larger than the area.
    return std::min(area.width() / natural.width(), area.height() / natural.height());
}

ComposedPicture ComposeWindowPicture(const QImage& picture, QSize size) {
    ComposedPicture c;
    c.size = size;
    // At least 1 x 1, since an image without pixels is null and cannot be painted on; c.size keeps
    // the size asked for.
    c.image = QImage(size.expandedTo({1, 1}), QImage::Format_RGB32);
    c.image.fill(picture.isNull() ? kAround : QColor(picture.pixel(0, 0)));
    if (picture.isNull() || size.isEmpty()) return c;
    const QRect area(QPoint(0, 0), size);
    QImage scaled;
    c.factor = WholeFactor(picture.size(), area.size());
    // Whole factors repeat each pixel exactly, which keeps edges sharp. A factor of 0 means the
    // picture has to shrink, and smooth scaling then blends pixels instead of dropping some.
    if (c.factor >= 1) {
        scaled = picture.scaled(picture.size() * c.factor, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
    } else {
        scaled = picture.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (scaled.isNull()) return c;
    c.area = QRect({(area.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2},
                   scaled.size());
    c.content = c.area;
    QPainter painter(&c.image);
    painter.drawImage(c.area.topLeft(), scaled);
    return c;
}

ComposedPicture ComposeMapPicture(const AngleMap& map, QSize size, bool current) {
    ComposedPicture c;
    c.size = size;
    c.current = current;
    c.image = QImage(size.expandedTo({1, 1}), QImage::Format_RGB32);
    c.image.fill(kAround);
    if (map.natural.isNull() || size.isEmpty()) return c;
    // Room for the arrows' scale wherever there is a current to show, so
    // showing it moves nothing.
    const bool arrows_shown = current && !map.density.empty();
    const MapLayout layout = LayoutMap(map, size, !map.density.empty());
    if (layout.map.isEmpty()) return c;
    c.area = layout.map;
    // Enlarged squares stay flat in colour. If either side has fewer pixels than squares, smooth
    // scaling is used so that no row or column is simply skipped.
    const bool whole = layout.map.width() >= map.cols && layout.map.height() >= map.rows;
    const QImage scaled =
        map.natural.scaled(layout.map.size(), Qt::IgnoreAspectRatio,
                           whole ? Qt::FastTransformation : Qt::SmoothTransformation);
    QPainter painter(&c.image);
    painter.drawImage(layout.map.topLeft(), scaled);
    // Qt allows one active painter per image, and the drawing functions below open their own or
    // write the pixels directly.
    painter.end();
    DrawStripes(c.image, map, layout.map);
    const Arrows arrows = arrows_shown ? ArrowsOf(map, layout.map) : Arrows{};
    // The directions shift aside only if current arrows are really drawn, not merely asked for.
    DrawDirections(c.image, map, layout.map, arrows.largest > 0);
    DrawCurrent(c.image, arrows, layout.map);
    c.content = layout.map;
    if (!layout.labelled) return c;

    // The label rows are as wide as the map, or as the band under it if that is wider.
    const int room = std::max(layout.bar_under ? layout.bar.width() : 0, layout.map.width());
    // Centres the rows on the map, exactly over it when the widths agree: a map from 100, 50 wide,
    // has its centre at 124, and 124 + 1 - 25 = 100.
    const QRect rows(layout.map.center().x() + 1 - (room + 1) / 2, layout.map.top() - kLabelRow,
                     room, kLabelRow + layout.map.height() + BottomRows(map));
    c.content = rows.united(layout.bar).intersected(c.image.rect());
    painter.begin(&c.image);
    // Beginning anew resets the painter, so the font is set here, before the labels and bar
    // measure their texts.
    painter.setFont(LabelFont(painter));
    DrawLabels(painter, map, layout.map, rows.intersected(c.image.rect()));
    // Depends on the density being there, not on the arrows being shown, so the colour bar keeps
    // its size when they are switched.
    const int scale = map.density.empty() ? 0 : kArrowScaleBand;
    if (layout.bar_under) {
        // LayoutMap added the scale's height to the band, and here it is taken off again for the
        // arrow scale beneath.
        DrawColourBand(painter, map, layout.bar.adjusted(0, 0, 0, -scale));
        c.arrow_scale = QRect(layout.bar.left() + 6, layout.bar.bottom() + 1 - scale,
                              layout.bar.width() - 12, scale);
    } else {
        // Beside the map the arrow scale gets twice the height, at the foot of the strip, and the
        // bar is shortened by as much.
        DrawColourBar(painter, map, layout.bar, 2 * scale);
        c.arrow_scale = QRect(layout.bar.left() + 4, layout.bar.bottom() - 2 * scale - 4,
                              layout.bar.width() - 6, 2 * scale);
    }
    if (arrows.largest > 0) {
        DrawArrowScale(painter, arrows, c.arrow_scale);
    } else {
        // An empty rectangle tells the caller that no arrow scale was drawn.
        c.arrow_scale = QRect();
    }
    return c;
}

}  // namespace velmorin
