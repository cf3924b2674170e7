// The current-flow solve on cell tensors of any kind: closed forms of
// uniform and masked strips, contacts at either pair of ends, masks between
// the bounds of their cells, and contacts that no conducting path joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "conduction/current_flow.h"

namespace velmorin {
namespace {

constexpr double kThickness = 20e-9;

double Relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

// Cells of a film of diagonal tensor (sxx, syy), those where `out` is true
// left out (zero).
std::vector<CellConductivity> Film(const Mesh& mesh, double sxx, double syy,
                                   const std::function<bool(int i, int j)>& out = {}) {
    std::vector<CellConductivity> sigma(mesh.Cells());
    const int cell_cols = mesh.cols - 1;
    for (int i = 0; i + 1 < mesh.rows; ++i) {
        for (int j = 0; j < cell_cols; ++j) {
            if (out && out(i, j)) continue;
            sigma[static_cast<std::size_t>(i) * cell_cols + j] = {.xx = sxx, .xy = 0, .yy = syy};
        }
    }
    return sigma;
}

// Random symmetric positive definite tensors, 1 to 5 S/m along their axes at
// any angle (fixed seed).
std::vector<CellConductivity> RandomTensors(std::size_t cells, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> size(1e6, 5e6);
    std::uniform_real_distribution<double> angle(0, 3.14159);
    std::vector<CellConductivity> sigma(cells);
    for (CellConductivity& s : sigma) {
        const double a = size(random);
        const double b = size(random);
        const double c = std::cos(angle(random));
        const double n = std::sqrt(1 - c * c);
        s = {.xx = a * c * c + b * n * n, .xy = (a - b) * c * n, .yy = a * n * n + b * c * c};
    }
    return sigma;
}

// --- Closed forms ---------------------------------------------------------

// A film 3 um x 1.2 um of 30 x 12 cells (hx 0.1 um, hy 0.1 um), sxx 4e6 and
// syy 2.5e6 S/m: the potential is linear between the contacts, which the
// bilinear elements hold exactly, so R = L / (s A) to rounding, over the
// conducting part of the section.
constexpr int kCellsX = 30;
constexpr int kCellsY = 12;
constexpr double kDx = 0.1e-6;
constexpr double kDy = 0.1e-6;
constexpr double kSxx = 4e6;
constexpr double kSyy = 2.5e6;

struct StripCase {
    const char* name;
    ContactSides contacts;
    std::function<bool(int i, int j)> out;   // cells left out
    std::function<bool(int i, int j)> idle;  // cells without current: those left out, or these
    double resistance_ohm;
};

class Strips : public ::testing::TestWithParam<StripCase> {};

TEST_P(Strips, GiveTheirClosedForm) {
    const StripCase& c = GetParam();
    const Mesh mesh = MeshOfCells(kCellsX, kCellsY, kDx, kDy);
    const std::vector<CellConductivity> sigma = Film(mesh, kSxx, kSyy, c.out);
    std::vector<double> density(2 * mesh.Cells());
    const CurrentFlow flow = SolveCurrentFlow(mesh, kThickness, sigma, c.contacts, density);
    ASSERT_TRUE(flow.connected);
    ASSERT_TRUE(flow.converged);
    EXPECT_LE(Relative(flow.resistance_ohm, c.resistance_ohm), 1e-12) << flow.resistance_ohm;
    EXPECT_LE(Relative(flow.current_out_a, flow.current_in_a), 1e-12);
    // 1 mA through every section across the current, none in cells left out.
    const bool along_x = c.contacts == ContactSides::kXEnds;
    const int sections = along_x ? kCellsX : kCellsY;
    const int across = along_x ? kCellsY : kCellsX;
    for (int s = 0; s < sections; ++s) {
        double current = 0;
        for (int a = 0; a < across; ++a) {
            const int i = along_x ? a : s;
            const int j = along_x ? s : a;
            const std::size_t cell = static_cast<std::size_t>(i) * kCellsX + j;
            const double jx = density[2 * cell];
            const double jy = density[2 * cell + 1];
            current += (along_x ? jx * kDy : jy * kDx) * kThickness;
            if ((c.out && c.out(i, j)) || (c.idle && c.idle(i, j))) {
                EXPECT_EQ(jx, 0) << i << " " << j;
                EXPECT_EQ(jy, 0) << i << " " << j;
            }
        }
        EXPECT_NEAR(current, 1e-3, 1e-15) << "section " << s;
    }
}

constexpr double kLength = kCellsX * kDx;
constexpr double kHeight = kCellsY * kDy;

INSTANTIATE_TEST_SUITE_P(
    CurrentFlow, Strips,
    ::testing::Values(
        StripCase{
            "UniformAlongX", ContactSides::kXEnds, {}, {}, kLength / (kSxx * kHeight * kThickness)},
        StripCase{
            "UniformAlongY", ContactSides::kYEnds, {}, {}, kHeight / (kSyy * kLength * kThickness)},
        // The upper half of the rows left out: its nodes, contact nodes
        // included, leave the system.
        StripCase{"HalfMaskedAlongX",
                  ContactSides::kXEnds,
                  [](int i, int) { return i >= 6; },
                  {},
                  kLength / (kSxx * kHeight / 2 * kThickness)},
        StripCase{"HalfMaskedAlongY",
                  ContactSides::kYEnds,
                  [](int, int j) { return j >= 15; },
                  {},
                  kHeight / (kSyy * kLength / 2 * kThickness)},
        // Rows 0 to 3 conduct; row 4 is left out; rows 5 to 11 are an island
        // that touches neither contact (columns 1 to 28): no current there.
        StripCase{"IslandApart", ContactSides::kXEnds,
                  [](int i, int j) { return i == 4 || (i > 4 && (j == 0 || j == kCellsX - 1)); },
                  [](int i, int) { return i > 4; }, kLength / (kSxx * kHeight / 3 * kThickness)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Masks against solves without them ------------------------------------

// Random tensors with off-diagonal parts: the lower 9 rows of cells conduct,
// row 9 is left out, rows 10 to 13 are an island apart from the contacts. The
// solve is that of the mesh of the lower rows alone, to the solver's
// tolerance, and no current flows in the island.
TEST(CurrentFlowMasks, RowsLeftOutAndAnIslandGiveTheSmallerMeshesSolve) {
    const Mesh mesh = MeshOfCells(24, 14, 0.1e-6, 0.07e-6);
    const Mesh lower = MeshOfCells(24, 9, 0.1e-6, 0.07e-6);
    std::vector<CellConductivity> sigma = RandomTensors(mesh.Cells(), 3);
    const std::vector<CellConductivity> part(sigma.begin(),
                                             sigma.begin() + static_cast<long>(lower.Cells()));
    for (int i = 9; i < 14; ++i) {
        for (int j = 0; j < 24; ++j) {
            if (i == 9 || j == 0 || j == 23) sigma[static_cast<std::size_t>(i) * 24 + j] = {};
        }
    }
    std::vector<double> masked(2 * mesh.Cells(), -1.0);
    std::vector<double> alone(2 * lower.Cells());
    const CurrentFlow a = SolveCurrentFlow(mesh, kThickness, sigma, ContactSides::kXEnds, masked);
    const CurrentFlow b = SolveCurrentFlow(lower, kThickness, part, ContactSides::kXEnds, alone);
    ASSERT_TRUE(a.converged && b.converged);
    EXPECT_GT(b.iterations, 3);
    EXPECT_LE(Relative(a.resistance_ohm, b.resistance_ohm), 1e-12);
    double scale = 0;
    for (const double d : alone)
        scale = std::max(scale, std::fabs(d));
    for (std::size_t k = 0; k < alone.size(); ++k)
        ASSERT_NEAR(masked[k], alone[k], 1e-9 * scale) << k;
    for (std::size_t k = alone.size(); k < masked.size(); ++k)
        ASSERT_EQ(masked[k], 0) << k;
}

// Contacts along y are the solve along x of the transposed cells.
TEST(CurrentFlowMasks, ContactsAlongYAreTheTransposedSolve) {
    const Mesh mesh = MeshOfCells(13, 22, 0.05e-6, 0.11e-6);
    const Mesh turned = MeshOfCells(22, 13, 0.11e-6, 0.05e-6);
    const std::vector<CellConductivity> sigma = RandomTensors(mesh.Cells(), 5);
    std::vector<CellConductivity> transposed(sigma.size());
    for (int i = 0; i < 22; ++i) {
        for (int j = 0; j < 13; ++j) {
            const CellConductivity& s = sigma[static_cast<std::size_t>(i) * 13 + j];
            transposed[static_cast<std::size_t>(j) * 22 + i] = {.xx = s.yy, .xy = s.xy, .yy = s.xx};
        }
    }
    std::vector<double> along_y(2 * mesh.Cells());
    std::vector<double> along_x(2 * mesh.Cells());
    const CurrentFlow a = SolveCurrentFlow(mesh, kThickness, sigma, ContactSides::kYEnds, along_y);
    const CurrentFlow b =
        SolveCurrentFlow(turned, kThickness, transposed, ContactSides::kXEnds, along_x);
    ASSERT_TRUE(a.converged && b.converged);
    EXPECT_LE(Relative(a.resistance_ohm, b.resistance_ohm), 1e-12);
    double scale = 0;
    for (const double d : along_x)
        scale = std::max(scale, std::fabs(d));
    for (int i = 0; i < 22; ++i) {
        for (int j = 0; j < 13; ++j) {
            const std::size_t c = static_cast<std::size_t>(i) * 13 + j;
            const std::size_t t = static_cast<std::size_t>(j) * 22 + i;
            ASSERT_NEAR(along_y[2 * c], along_x[2 * t + 1], 1e-9 * scale) << c;
            ASSERT_NEAR(along_y[2 * c + 1], along_x[2 * t], 1e-9 * scale) << c;
        }
    }
}

// A disc of random scalar conductivity (1 to 5 S/um) in a square of 40 x 40
// cells, the corners left out: its resistance lies strictly between the
// parallel-series and series-parallel bounds of its cells (those left out
// of infinite resistivity), current is conserved, and the solve from cold
// takes a dozen iterations.
TEST(CurrentFlowMasks, DiscLiesBetweenTheBoundsOfItsCells) {
    const int n = 40;
    const Mesh mesh = MeshOfCells(n, n, 0.05e-6, 0.05e-6);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> factor(1, 5);
    std::vector<CellConductivity> sigma(mesh.Cells());
    std::vector<double> rho(mesh.Cells(), std::numeric_limits<double>::infinity());
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = j + 0.5 - n / 2.0;
            const double y = i + 0.5 - n / 2.0;
            const std::size_t c = static_cast<std::size_t>(i) * n + j;
            const double f = factor(random);
            if (x * x + y * y > n * n / 4.0) continue;
            rho[c] = 2e-7 * f;
            sigma[c] = {.xx = 1 / rho[c], .xy = 0, .yy = 1 / rho[c]};
            ++inside;
        }
    }
    ASSERT_GT(inside, 1200);
    ASSERT_LT(inside, 1300);  // pi 20^2 = 1257
    const ResistanceBounds bounds = BoundsOf(mesh, kThickness, rho);
    const CurrentFlow flow = SolveCurrentFlow(mesh, kThickness, sigma);
    ASSERT_TRUE(flow.connected);
    ASSERT_TRUE(flow.converged);
    EXPECT_LE(flow.iterations, 15);  // multigrid sees the mask: hundreds without it
    EXPECT_LT(bounds.lower_ohm, flow.resistance_ohm);
    EXPECT_LT(flow.resistance_ohm, bounds.upper_ohm);
    EXPECT_LE(Relative(flow.current_out_a, flow.current_in_a), 1e-9);
}

// --- Any cell count ---------------------------------------------------------

// The preconditioner inverts a uniform diagonal tensor exactly on any mesh,
// whether its cells along the contacts' direction transform fast (128) or the
// transform runs on past the contact to a fast length (101 and 2 x 67 prime,
// 270 = 2 x 135; along y as well): a solve warm-started from another tensor's
// potential then needs one step, and gives R = L / (sxx A t) and the same
// bits on one thread and on three.
struct CountCase {
    const char* name;
    int cells_x;
    int cells_y;
    ContactSides contacts;
};

class AnyCellCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(AnyCellCount, PreconditionsAUniformFilmExactly) {
    const CountCase& c = GetParam();
    const Mesh mesh = MeshOfCells(c.cells_x, c.cells_y, 0.05e-6, 0.04e-6);
    std::vector<CellConductivity> tilted(mesh.Cells(), {.xx = 4e6, .xy = 0.6e6, .yy = 2.5e6});
    for (std::size_t k = 0; k < tilted.size(); k += 5)
        tilted[k].xx *= 1.2;
    const std::vector<CellConductivity> film = Film(mesh, kSxx, kSyy);
    const bool along_x = c.contacts == ContactSides::kXEnds;
    const double length = along_x ? c.cells_x * 0.05e-6 : c.cells_y * 0.04e-6;
    const double width = along_x ? c.cells_y * 0.04e-6 : c.cells_x * 0.05e-6;
    const double expected = length / ((along_x ? kSxx : kSyy) * width * kThickness);
    std::vector<CurrentFlow> flows;
    for (const int threads : {1, 3}) {
        CurrentFlowSolver solver(mesh, kThickness, c.contacts, threads);
        const CurrentFlow first = solver.Solve(tilted);
        ASSERT_TRUE(first.converged);
        flows.push_back(solver.Solve(film));
    }
    const CurrentFlow& flow = flows[0];
    ASSERT_TRUE(flow.converged);
    EXPECT_LE(flow.iterations, 2);
    EXPECT_LE(Relative(flow.resistance_ohm, expected), 1e-12) << flow.resistance_ohm;
    EXPECT_LE(Relative(flow.current_out_a, flow.current_in_a), 1e-12);
    EXPECT_EQ(flows[1].resistance_ohm, flow.resistance_ohm);
    EXPECT_EQ(flows[1].iterations, flow.iterations);
}

INSTANTIATE_TEST_SUITE_P(CurrentFlow, AnyCellCount,
                         ::testing::Values(CountCase{"Fast", 128, 37, ContactSides::kXEnds},
                                           CountCase{"Prime", 101, 37, ContactSides::kXEnds},
                                           CountCase{"TwicePrime", 134, 37, ContactSides::kXEnds},
                                           CountCase{"TwiceOdd", 270, 37, ContactSides::kXEnds},
                                           CountCase{"PrimeAlongY", 37, 101, ContactSides::kYEnds}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Threads --------------------------------------------------------------

// The same bits on one thread and on several, masked cells and all: the
// blocks of rows and columns, not the threads, decide every sum's order.
TEST(CurrentFlowThreads, GiveTheSameBitsAsOne) {
    const Mesh mesh = MeshOfCells(300, 21, 0.02e-6, 0.03e-6);
    std::vector<CellConductivity> sigma = RandomTensors(mesh.Cells(), 9);
    for (std::size_t c = 0; c < sigma.size(); c += 7)
        sigma[c] = {};  // scattered cells that do not conduct
    std::vector<CellConductivity> next = sigma;
    for (std::size_t c = 0; c < next.size(); c += 3)
        next[c].xx *= 1.01;
    std::vector<CurrentFlow> flows;
    std::vector<std::vector<double>> densities;
    for (const int threads : {1, 2, 5}) {
        CurrentFlowSolver solver(mesh, kThickness, ContactSides::kXEnds, threads);
        densities.emplace_back(2 * mesh.Cells());
        solver.Solve(sigma);
        flows.push_back(solver.Solve(next, densities.back()));  // warm, as along a curve
    }
    ASSERT_TRUE(flows[0].converged);
    EXPECT_GT(flows[0].iterations, 0);
    for (std::size_t t = 1; t < flows.size(); ++t) {
        EXPECT_EQ(flows[t].resistance_ohm, flows[0].resistance_ohm) << t;
        EXPECT_EQ(flows[t].current_out_a, flows[0].current_out_a) << t;
        EXPECT_EQ(flows[t].iterations, flows[0].iterations) << t;
        EXPECT_TRUE(densities[t] == densities[0]) << t;
    }
}

// --- Contacts no conducting path joins ------------------------------------

struct CutCase {
    const char* name;
    ContactSides contacts;
    std::function<bool(int i, int j)> out;
};

class Cuts : public ::testing::TestWithParam<CutCase> {};

// Said as such, with no number, and the solver then solves a film as ever.
TEST_P(Cuts, AreReportedAndLeaveTheSolverWhole) {
    const CutCase& c = GetParam();
    const Mesh mesh = MeshOfCells(kCellsX, kCellsY, kDx, kDy);
    CurrentFlowSolver solver(mesh, kThickness, c.contacts);
    std::vector<double> density(2 * mesh.Cells(), 7.0);
    const CurrentFlow cut = solver.Solve(Film(mesh, kSxx, kSyy, c.out), density);
    EXPECT_FALSE(cut.connected);
    EXPECT_FALSE(cut.converged);
    EXPECT_EQ(cut.resistance_ohm, 0);
    EXPECT_EQ(cut.current_in_a, 0);
    EXPECT_EQ(cut.iterations, 0);
    for (const double d : density)
        ASSERT_EQ(d, 0);
    const CurrentFlow whole = solver.Solve(Film(mesh, kSxx, kSyy));
    ASSERT_TRUE(whole.connected);
    const double expected = c.contacts == ContactSides::kXEnds
                                ? kLength / (kSxx * kHeight * kThickness)
                                : kHeight / (kSyy * kLength * kThickness);
    EXPECT_LE(Relative(whole.resistance_ohm, expected), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    CurrentFlow, Cuts,
    ::testing::Values(
        CutCase{"ColumnAcross", ContactSides::kXEnds, [](int, int j) { return j == 17; }},
        CutCase{"RowAcrossAlongY", ContactSides::kYEnds, [](int i, int) { return i == 5; }},
        CutCase{"ContactLeftOut", ContactSides::kXEnds,
                [](int, int j) { return j == kCellsX - 1; }},
        // Two halves that touch nowhere, not even at a corner.
        CutCase{"Staircase", ContactSides::kXEnds,
                [](int i, int j) { return j == 10 + i || j == 11 + i; }},
        CutCase{"Nothing", ContactSides::kXEnds, [](int, int) { return true; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmorin
