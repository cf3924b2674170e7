// A picture composed at the size of the widget that shows it: the window's
// picture, or an angle map (views/angle_map.h) with everything that reads it.
// Pure functions of their inputs, so a map can be composed on any thread.
//
// The window's picture: the largest whole factor k >= 1 such that k times
// its 400 x 400 fits, nearest neighbour, so every pixel is a crisp k x k
// square; centred, on the picture's own background. An area smaller than
// the picture shows it scaled down smoothly by a fraction instead.
//
// An angle map: as large as the size allows at the element's true aspect
// (its nodes' squares hx by hy), nearest neighbour while a node gets a pixel
// or more, smoothly below that; around it
//   - above, the track direction: the element's width runs across the
//     track ("track width" for a physical design);
//   - below, the air-bearing edge, where the media field enters (row 0), and
//     for a physical design a µm scale bar;
//   - the colour bar from the smallest angle to the largest, in rad, along
//     the map's longer free side: a strip at the right, or a band under the
//     labels, whichever lets the map grow larger;
//   - with the current shown, a scale for its arrows: the length of the
//     largest, and the current density it stands for.
// A micromagnetic state's magnetization is drawn as white arrows, one per
// block of squares about kArrowSpacing pixels apart, its direction there.
// Cells more than half under shorting stripes are hatched and outlined; the
// current density is drawn as arrows, one per block of cells, the block's
// mean (Jx, Jy) from its centre, the blocks as many cells across as keep the
// arrows about kArrowSpacing pixels apart, lengths in proportion to |J|, the
// largest block's 0.9 of the spacing. Hatching and arrows are clipped to the
// map: nothing is drawn outside it.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include "views/angle_map.h"

namespace velmorin {

// The largest whole k >= 1 with k * natural inside area, or 0 where not
// even the natural size fits (or either size is empty).
int WholeFactor(QSize natural, QSize area);

// Pixels between neighbouring current arrows, about.
inline constexpr int kArrowSpacing = 18;
// Width of the colour bar's strip at the right of an angle map, and the
// height of its band under one; the band is as wide as the map, and at
// least kColourBandLeast where the widget is.
inline constexpr int kColourBarStrip = 72;
inline constexpr int kColourBarBand = 44;
inline constexpr int kColourBandLeast = 200;
// What the arrows' scale adds to the strip's height or the band's.
inline constexpr int kArrowScaleBand = 22;
// The labels' rows above the map and below it.
inline constexpr int kLabelRow = 16;

struct ComposedPicture {
    int factor = 0;        // the window's picture's whole factor; 0 scaled down, or a map
    QRect area;            // the picture or map in the image
    QRect content;         // everything drawn: the map with its labels, bar and scales
    QRect arrow_scale;     // the scale of the current's arrows, when drawn
    QImage image;          // the whole widget's size (at least 1 x 1)
    QSize size;            // the widget's size it was composed for
    bool current = false;  // composed with the current's arrows
};

ComposedPicture ComposeWindowPicture(const QImage& picture, QSize size);
ComposedPicture ComposeMapPicture(const AngleMap& map, QSize size, bool current);

}  // namespace velmorin
