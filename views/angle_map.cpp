/*
 * Turns a sensor run or a micromagnetic state into an AngleMap: an image with one pixel per node
 * or cell, and the data later drawn over it. Both builders first scan the angles for their range,
 * then colour each pixel by where its angle lies in that range. AngleColour does this by lookup in
 * a 256-entry table, built on first use from OKLab colours; OklabDistance takes the opposite
 * conversion, from sRGB back to OKLab. For a state, density and stripe coverage are also averaged
 * from the cells onto the corners between them.
 */
#include "views/angle_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "physical/cell_model.h"

namespace velmorin {
namespace {

// The map's course in OKLab: lightness and hue (degrees) from t = 0 to 1.
constexpr double kLightLow = 0.30;
constexpr double kLightHigh = 0.92;
constexpr double kHueLow = 265;
constexpr double kHueHigh = 100;

struct Rgb {
    double r, g, b;  // linear sRGB
};

Rgb LinearFromOklab(double l, double a, double b) {
    const double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
    const double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
    return {4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S,
            -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S,
            -0.0041960863 * L - 0.7034186147 * M + 1.7076147010 * S};
}

// At t = 0.5 the lightness is 0.61 and the hue 182.5 degrees. Chroma is the distance from grey in
// the a, b plane, so MapTable can search over it without changing lightness or hue.
Rgb MapLinear(double t, double chroma) {
    const double hue = (kHueLow + (kHueHigh - kHueLow) * t) * std::numbers::pi / 180;
    return LinearFromOklab(kLightLow + (kLightHigh - kLightLow) * t, chroma * std::cos(hue),
                           chroma * std::sin(hue));
}

bool InGamut(const Rgb& c) {
    const auto in = [](double v) { return v >= 0 && v <= 1; };
    return in(c.r) && in(c.g) && in(c.b);
}

int Encoded(double linear) {
    const double v =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    // Linear 1 gives 1.055 - 0.055 = 1, hence 255; the clamp catches results that rounding puts
    // just outside the byte's range.
    return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255);
}

// 256 steps of the map, at the largest chroma (found by bisection) at which
// every step lies in sRGB.
const std::array<QRgb, 256>& MapTable() {
    // A function-local static: the search runs once, and other threads calling meanwhile wait
    // until the table is complete.
    static const std::array<QRgb, 256> table = [] {
        const auto fits = [](double chroma) {
            for (int k = 0; k < 256; ++k) {
                if (!InGamut(MapLinear(k / 255.0, chroma))) return false;
            }
            return true;
        };
        // Chroma 0 gives plain greys, all in gamut, so low fits from the start and moves only to
        // values that fit. Forty halvings shrink the 0.2 interval to under 1e-12.
        double low = 0, high = 0.2;
        for (int i = 0; i < 40; ++i) {
            const double mid = 0.5 * (low + high);
            (fits(mid) ? low : high) = mid;
        }
        std::array<QRgb, 256> colours{};
        for (int k = 0; k < 256; ++k) {
            // Built from low, not high, as only low is known to fit at every step.
            const Rgb c = MapLinear(k / 255.0, low);
            colours[k] = qRgb(Encoded(c.r), Encoded(c.g), Encoded(c.b));
        }
        return colours;
    }();
    return table;
}

double FromEncoded(int value) {
    const double v = value / 255.0;
    // Undoes the curve in Encoded; its linear part ends at 12.92 * 0.0031308, about 0.04045.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::array<double, 3> OklabOf(QRgb colour) {
    const double r = FromEncoded(qRed(colour));
    const double g = FromEncoded(qGreen(colour));
    const double b = FromEncoded(qBlue(colour));
    // The cube roots undo the cubes taken in LinearFromOklab, between the two matrices.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

}  // namespace

QRgb AngleColour(double t) {
    // NaN is caught first, since clamp would pass it on and it would make no valid table index.
    // After clamping the index lies in 0 to 255; t = 0.5 gives 127.5, rounded to 128.
    const double clamped = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    return MapTable()[static_cast<std::size_t>(std::lround(clamped * 255))];
}

double OklabDistance(QRgb a, QRgb b) {
    const std::array<double, 3> p = OklabOf(a);
    const std::array<double, 3> q = OklabOf(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

AngleMap AngleMapOf(const SensorDesign& design, const SensorRun& run) {
    AngleMap map;
    map.rows = run.mesh.rows;
    map.cols = run.mesh.cols;
    if (run.model == Model::kPhysical) {
        map.hx_um = run.mesh.hx * 1e6;
        map.hy_um = run.mesh.hy * 1e6;
    }
    // The range starts from a real angle, not 0, which might lie outside the run's range; an empty
    // grid has no node to read.
    map.smallest = map.largest = map.rows > 0 && map.cols > 0 ? run.AngleAt(0, 0) : 0;
    for (int i = 0; i < map.rows; ++i) {
        for (int j = 0; j < map.cols; ++j) {
            map.smallest = std::min(map.smallest, run.AngleAt(i, j));
            map.largest = std::max(map.largest, run.AngleAt(i, j));
        }
    }
    const double span = map.largest > map.smallest ? map.largest - map.smallest : 0;
    map.natural = QImage(map.cols, map.rows, QImage::Format_RGB32);
    for (int i = 0; i < map.rows; ++i) {
        auto* line = reinterpret_cast<QRgb*>(map.natural.scanLine(map.rows - 1 - i));
        for (int j = 0; j < map.cols; ++j)
            line[j] = AngleColour(span > 0 ? (run.AngleAt(i, j) - map.smallest) / span : 0.5);
    }
    map.density = run.current_density;
    if (design.model == Model::kPhysical && design.physical.stripes)
        map.coverage = StripeCoverage(design.Physical(), run.mesh);
    return map;
}

namespace {

// Per corner between four cells of an nx x ny grid (the (ny - 1) x (nx - 1)
// corners inside), the mean of `per_cell`'s `width` values of the four.
std::vector<double> BetweenCells(const std::vector<double>& per_cell, int nx, int ny, int width) {
    std::vector<double> corners;
    // Fewer than two cells along an axis leave no corner between four, and the empty result reads
    // as no data when drawn.
    if (nx < 2 || ny < 2 || per_cell.empty()) return corners;
    corners.reserve(static_cast<std::size_t>(nx - 1) * (ny - 1) * width);
    for (int iy = 0; iy + 1 < ny; ++iy) {
        for (int ix = 0; ix + 1 < nx; ++ix) {
            for (int c = 0; c < width; ++c) {
                double sum = 0;
                for (const int dy : {0, 1}) {
                    for (const int dx : {0, 1}) {
                        // Cells are stored row by row, x fastest. With nx = 3, the corner at ix =
                        // 1, iy = 0 averages cells 1, 2, 4 and 5.
                        const std::size_t cell = static_cast<std::size_t>(iy + dy) * nx + ix + dx;
                        sum += per_cell[width * cell + c];
                    }
                }
                corners.push_back(sum / 4);
            }
        }
    }
    return corners;
}

}  // namespace

AngleMap AngleMapOfState(const SensorDesign& design, const micromagnetic::StateSnapshot& state) {
    AngleMap map;
    const micromagnetic::ElementMesh& mesh = state.mesh;
    map.rows = mesh.ny;
    map.cols = mesh.nx;
    map.cells = true;
    map.hx_um = mesh.dx * 1e6;
    map.hy_um = mesh.dy * 1e6;
    std::vector<double> angles(mesh.Cells());
    map.directions.resize(2 * mesh.Cells());
    for (std::size_t i = 0; i < mesh.Cells(); ++i) {
        angles[i] = std::atan2(state.m.y[i], state.m.x[i]);
        const double in_plane = std::hypot(state.m.x[i], state.m.y[i]);
        // Scaled to unit length so each cell counts alike when arrows average a block. A cell with
        // no in-plane part gets (0, 0) and adds nothing.
        map.directions[2 * i] = in_plane > 0 ? state.m.x[i] / in_plane : 0;
        map.directions[2 * i + 1] = in_plane > 0 ? state.m.y[i] / in_plane : 0;
    }
    const auto [low, high] = std::minmax_element(angles.begin(), angles.end());
    // With no angles both iterators are the end and must not be dereferenced.
    map.smallest = angles.empty() ? 0 : *low;
    map.largest = angles.empty() ? 0 : *high;
    const double span = map.largest > map.smallest ? map.largest - map.smallest : 0;
    map.natural = QImage(map.cols, map.rows, QImage::Format_RGB32);
    for (int iy = 0; iy < map.rows; ++iy) {
        auto* line = reinterpret_cast<QRgb*>(map.natural.scanLine(map.rows - 1 - iy));
        for (int ix = 0; ix < map.cols; ++ix) {
            const double angle = angles[static_cast<std::size_t>(iy) * map.cols + ix];
            line[ix] = AngleColour(span > 0 ? (angle - map.smallest) / span : 0.5);
        }
    }
    // Two values per cell, Jx and Jy, stay interleaved in the result; the coverage below has one.
    map.density = BetweenCells(state.density, mesh.nx, mesh.ny, 2);
    if (design.physical.stripes) {
        const PhysicalDesign element = design.Physical();
        map.coverage =
            BetweenCells(StripeCoverage(element, MeshOfCells(mesh.nx, mesh.ny, mesh.dx, mesh.dy)),
                         mesh.nx, mesh.ny, 1);
    }
    return map;
}

}  // namespace velmorin
