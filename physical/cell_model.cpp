#include "physical/cell_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmorin {
namespace {

// The fraction of a cell (x, y over widths wx, wy) where u = a x + b y < c,
// the cell's u from `low` up: u is the sum of two uniform parts of widths
// |a| wx and |b| wy, whose distribution is a trapezoid.
double BelowLine(double low, double width_a, double width_b, double c) {
    const double w1 = std::min(width_a, width_b);
    const double w2 = std::max(width_a, width_b);
    const double s = c - low;
    if (s <= 0) return 0;
    if (s >= w1 + w2) return 1;
    if (w1 == 0) return s / w2;
    if (s <= w1) return s * s / (2 * w1 * w2);
    if (s <= w2) return (2 * s - w1) / (2 * w2);
    const double r = w1 + w2 - s;
    return 1 - r * r / (2 * w1 * w2);
}

// The area of the part of triangle (x[k], y[k]) where u = a x + b y < c.
double TriangleBelow(const double x[3], const double y[3], double a, double b, double c) {
    double px[4], py[4];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        const int m = (k + 1) % 3;
        const double uk = a * x[k] + b * y[k] - c;
        const double um = a * x[m] + b * y[m] - c;
        if (uk < 0) {
            px[n] = x[k];
            py[n] = y[k];
            ++n;
        }
        if ((uk < 0) != (um < 0)) {
            const double t = uk / (uk - um);
            px[n] = x[k] + t * (x[m] - x[k]);
            py[n] = y[k] + t * (y[m] - y[k]);
            ++n;
        }
    }
    double twice = 0;
    for (int k = 0; k < n; ++k) {
        const int m = (k + 1) % n;
        twice += px[k] * py[m] - px[m] * py[k];
    }
    return std::fabs(twice) / 2;
}

// Stripes' edges closer than this (in the sine of the angle) to the mesh's
// lines run along them.
constexpr double kAlongGrid = 1e-9;

}  // namespace

std::vector<double> StripeCoverage(const PhysicalDesign& design, const Mesh& mesh) {
    if (!design.stripes) return {};
    const Stripes& st = *design.stripes;
    const int cell_cols = mesh.cols - 1;
    std::vector<double> coverage(mesh.Cells(), 1.0);
    if (st.width >= st.pitch) return coverage;  // the bands cover everything
    const double sn = std::sin(st.angle);
    const double cs = std::cos(st.angle);
    const double cx = design.track_width / 2;
    const double cy = design.stripe_height / 2;
    // u = -x sin + y cos: the distance across the bands from the centre line
    // through the element's centre; band m covers |u - m pitch| < width / 2.
    const double width_a = std::fabs(sn) * mesh.hx;
    const double width_b = std::fabs(cs) * mesh.hy;
    const double half = st.width / 2;
    for (int i = 0; i + 1 < mesh.rows; ++i) {
        const double y0 = i * mesh.hy - cy;
        for (int j = 0; j < cell_cols; ++j) {
            const double x0 = j * mesh.hx - cx;
            const double low =
                std::min(-x0 * sn, -(x0 + mesh.hx) * sn) + std::min(y0 * cs, (y0 + mesh.hy) * cs);
            const double high = low + width_a + width_b;
            double covered = 0;
            const double first = std::ceil((low - half) / st.pitch);
            const double last = std::floor((high + half) / st.pitch);
            for (double m = first; m <= last; ++m) {
                const double centre = m * st.pitch;
                covered += BelowLine(low, width_a, width_b, centre + half) -
                           BelowLine(low, width_a, width_b, centre - half);
            }
            coverage[static_cast<std::size_t>(i) * cell_cols + j] = std::clamp(covered, 0.0, 1.0);
        }
    }
    return coverage;
}

namespace {

// The cells a stripe's edge cuts, split along the diagonal nearer the
// edges' direction; none where the edges run along the mesh's lines, where
// the bilinear cell's laminate is exact.
std::vector<CellModel::Split> SplitCells(const PhysicalDesign& design, const Mesh& mesh,
                                         std::span<const double> coverage, double current) {
    std::vector<CellModel::Split> split;
    if (!design.stripes || coverage.empty()) return split;
    const Stripes& st = *design.stripes;
    const double sn = std::sin(st.angle);
    const double cs = std::cos(st.angle);
    if (std::fabs(sn) < kAlongGrid || std::fabs(cs) < kAlongGrid) return split;
    const double diagonal = std::atan2(mesh.hy, mesh.hx);
    const bool rising =
        std::fabs(std::sin(st.angle - diagonal)) <= std::fabs(std::sin(st.angle + diagonal));
    // Edges closer to across the current than to along it (most of the
    // current then crosses them) take the immersed triangle, the normal
    // current the same on both sides; the others, and edges along a
    // diagonal, the triangle's laminate, whose parallel part carries the
    // current along them. Against fine meshes at 15 to 75 degrees each is
    // the more accurate of the two where it is taken.
    const bool along_diagonal = std::fabs(std::sin(st.angle - diagonal)) < kAlongGrid ||
                                std::fabs(std::sin(st.angle + diagonal)) < kAlongGrid;
    const bool immersed = !along_diagonal && std::fabs(std::sin(st.angle - current)) >
                                                 std::fabs(std::cos(st.angle - current));
    const double cx = design.track_width / 2;
    const double cy = design.stripe_height / 2;
    const double half = st.width / 2;
    const double area = mesh.hx * mesh.hy / 2;
    const int cell_cols = mesh.cols - 1;
    // Corners 0 .. 3 of a cell from its lower-left corner, and the triangles.
    const double dx[4] = {0, mesh.hx, mesh.hx, 0};
    const double dy[4] = {0, 0, mesh.hy, mesh.hy};
    const int rising_tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const int falling_tri[2][3] = {{0, 1, 3}, {1, 2, 3}};
    const auto& tri = rising ? rising_tri : falling_tri;
    for (int i = 0; i + 1 < mesh.rows; ++i) {
        for (int j = 0; j < cell_cols; ++j) {
            const std::size_t cell = static_cast<std::size_t>(i) * cell_cols + j;
            if (!(coverage[cell] > 0 && coverage[cell] < 1)) continue;
            CellModel::Split s{
                .cell = cell, .rising = rising, .first_crossing = {}, .second_crossing = {}};
            for (int t = 0; t < 2; ++t) {
                double x[3], y[3], u[3], low = 0, high = 0;
                for (int k = 0; k < 3; ++k) {
                    x[k] = j * mesh.hx + dx[tri[t][k]] - cx;
                    y[k] = i * mesh.hy + dy[tri[t][k]] - cy;
                    u[k] = -x[k] * sn + y[k] * cs;
                    low = k == 0 ? u[k] : std::min(low, u[k]);
                    high = k == 0 ? u[k] : std::max(high, u[k]);
                }
                double covered = 0;
                double across = 0;
                int crossings = 0;
                double edge = 0;
                bool stripe_beyond = false;
                const double first = std::ceil((low - half) / st.pitch);
                const double last = std::floor((high + half) / st.pitch);
                for (double m = first; m <= last; ++m) {
                    const double centre = m * st.pitch;
                    covered += TriangleBelow(x, y, -sn, cs, centre + half) -
                               TriangleBelow(x, y, -sn, cs, centre - half);
                    across +=
                        std::max(0.0, std::min(high, centre + half) - std::max(low, centre - half));
                    for (const double e : {centre - half, centre + half}) {
                        if (e > low && e < high) {
                            ++crossings;
                            edge = e;
                            stripe_beyond = e < centre;
                        }
                    }
                }
                CellModel::Crossing c;
                if (crossings == 1 && immersed) {
                    // The barycentric gradients of the corners: for k, with
                    // (k, l, m) in turn, (y_l - y_m, x_m - x_l) / (2 A).
                    const double twice =
                        (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
                    c.one_edge = true;
                    c.stripe_beyond = stripe_beyond;
                    c.beyond = std::clamp(1 - TriangleBelow(x, y, -sn, cs, edge) / area, 0.0, 1.0);
                    for (int k = 0; k < 3; ++k) {
                        const int l = (k + 1) % 3;
                        const int m = (k + 2) % 3;
                        const double d = std::max(0.0, u[k] - edge);
                        const double b = std::max(0.0, edge - u[k]);
                        c.qx += d * (y[l] - y[m]) / twice;
                        c.qy += d * (x[m] - x[l]) / twice;
                        c.before_qx += b * (y[l] - y[m]) / twice;
                        c.before_qy += b * (x[m] - x[l]) / twice;
                    }
                }
                (t == 0 ? s.first : s.second) = std::clamp(covered / area, 0.0, 1.0);
                (t == 0 ? s.first_across : s.second_across) =
                    std::clamp(across / (high - low), 0.0, 1.0);
                (t == 0 ? s.first_crossing : s.second_crossing) = c;
            }
            split.push_back(s);
        }
    }
    return split;
}

}  // namespace

CellModel CellModelOf(const PhysicalDesign& design, const Mesh& mesh, double current) {
    CellModel model;
    model.mesh = mesh;
    model.rho_perp = design.resistivity;
    model.d_rho = design.amr_ratio * design.resistivity;
    model.current_angle = design.current_angle;
    if (design.stripes) {
        model.stripe_conductivity = design.stripes->ratio / design.resistivity;
        model.stripe_angle = design.stripes->angle;
    }
    model.coverage = StripeCoverage(design, mesh);
    model.split = SplitCells(design, mesh, model.coverage, current);
    return model;
}

}  // namespace velmorin
