// The angle map of a run: what the picture of a design shows of it, made
// from the run on any thread (the Inspector makes it on its run's thread, so
// a fine mesh costs the window nothing).
//
//   natural    one pixel per node, row 0 (the air-bearing edge, where the
//              media field enters) at the bottom, column 0 (a track end) at
//              the left; each coloured by AngleColour over the run's range
//              of angles (every node 0.5 when they are all alike)
//   coverage   per cell (current_flow.h layout), the fraction under the
//              design's shorting stripes; empty without stripes
//   density    per cell, the current density (Jx, Jy) in A/m² at a sense
//              current of 1 mA; empty without current flow
//   hx_um, hy_um  the node spacing in µm; 0 for the exact model's grid,
//              which has no size (its nodes are squares)
//   directions per node, the magnetization's in-plane direction (mx, my),
//              drawn as arrows; a micromagnetic state's only
// A micromagnetic state's map has a square per cell of the element, coloured
// by the in-plane angle of its m, atan2(my, mx); its current density and
// stripes' coverage are taken between the cells' centres (the mean of the
// four cells around each corner), as the map's cells lie.
#pragma once

#include <QColor>
#include <QImage>
#include <QRgb>

#include <vector>

#include "design/sensor_design.h"
#include "design/sensor_run.h"
#include "micromagnetic/micromagnetic_state.h"

namespace velmorin {

struct AngleMap {
    int rows = 0;  // of nodes
    int cols = 0;
    double hx_um = 0;
    double hy_um = 0;
    double smallest = 0;  // rad
    double largest = 0;
    QImage natural;
    std::vector<double> coverage;
    std::vector<double> density;
    std::vector<double> directions;
    bool cells = false;  // a square per cell of the element (a micromagnetic state), not per node

    // The element's width along the track, in µm: the nodes span it from
    // the first to the last, the cells' squares whole.
    double ElementWidthUm() const { return (cells ? cols : cols - 1) * hx_um; }
    // The map's width and height as drawn, a square of hx by hy per node:
    // in µm, or in nodes for a grid without a size.
    double Width() const { return hx_um > 0 ? cols * hx_um : cols; }
    double Height() const { return hy_um > 0 ? rows * hy_um : rows; }
    bool HasSize() const { return hx_um > 0 && hy_um > 0; }
};

AngleMap AngleMapOf(const SensorDesign& design, const SensorRun& run);
AngleMap AngleMapOfState(const SensorDesign& design, const micromagnetic::StateSnapshot& state);

// The angle map's colours, t from 0 (the run's smallest angle) to 1 (its
// largest); outside that, the nearest end. Lightness rises evenly in OKLab
// from a dark blue through teal and green to a light yellow, at a chroma
// every step of which lies in sRGB, so equal steps of angle look like equal
// steps of colour, and the map reads in grey too.
QRgb AngleColour(double t);

// The current's arrows: magenta, a hue the map never takes, at least 0.4
// from every one of its colours in OKLab (white, on its light yellow, is
// only 0.12), with a thin dark edge.
inline const QColor kArrowColour(0xff, 0x00, 0xff);

// The distance of two colours in OKLab (0 alike, about 1 black to white).
double OklabDistance(QRgb a, QRgb b);

}  // namespace velmorin
