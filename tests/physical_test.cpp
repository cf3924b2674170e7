// The physical model held to its closed-form cases, to the window's sweeps,
// to conservation of current and to its order of convergence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "conduction/current_flow.h"
#include "physical/angle_solve.h"
#include "physical/cell_model.h"
#include "physical/physical_curve.h"
#include "physical/physical_model.h"
#include "support/resource_pool.h"

namespace velmorin {
namespace {

constexpr double kPi = std::numbers::pi;

double Relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

// The default design on a coarser mesh, for tests that need many solves.
PhysicalDesign Coarse(double cell = 0.1e-6) {
    PhysicalDesign d;
    d.cell = cell;
    return d;
}

// --- The window's run as a physical design --------------------------------

// The window's design: 16 x 32 nodes, D = 1, r = 0.01f, bias 1, max angle 1.
PhysicalDesign WindowDesign() {
    PhysicalDesign d;
    d.cell = 1;
    d.track_width = 31;
    d.stripe_height = 15;
    d.decay_length = DecayLengthOf(1, 0.01f);
    d.bias_angle = 1;
    d.max_angle = 1;
    return d;
}

// The biased sweep in long double, A -> B, until no cell changes by more
// than 1e-17: its fixed point.
std::vector<long double> SweepsToConvergence(int rows, int cols, long double field) {
    const long double rate = 0.01f;
    const long double bias = 1;
    std::vector<long double> a(static_cast<std::size_t>(rows) * cols, 0.0L);
    for (int j = 1; j < cols - 1; ++j)
        a[j] = field;
    std::vector<long double> b = a;
    for (int sweep = 0; sweep < 100000; ++sweep) {
        long double change = 0;
        for (int i = 1; i < rows - 1; ++i) {
            for (int j = 1; j < cols - 1; ++j) {
                const std::size_t k = static_cast<std::size_t>(i) * cols + j;
                const long double h = 0.25L * (a[k - cols] + a[k - 1] + a[k + 1] + a[k + cols]);
                b[k] = h - (h - bias) * rate;
                change = std::max(change, std::fabs(b[k] - a[k]));
            }
        }
        a.swap(b);
        if (change < 1e-17L) return a;
    }
    ADD_FAILURE() << "the sweeps did not settle";
    return a;
}

TEST(PhysicalWindowDesign, IsOnePhysicalDesignAtOneMesh) {
    const PhysicalDesign d = WindowDesign();
    ASSERT_EQ(CheckPhysicalDesign(d), PhysicalDesignFault::kNone);
    const Mesh mesh = MeshOf(d);
    EXPECT_EQ(mesh, (Mesh{.rows = 16, .cols = 32, .hx = 1, .hy = 1}));
    EXPECT_NEAR(RateOf(d.cell, d.decay_length), 0.01f, 1e-17);
    EXPECT_NEAR(d.decay_length, 4.975, 5e-4);

    const AngleBasis basis = SolveAngleBasis(d);
    std::vector<double> theta(mesh.Nodes());
    for (const float field : {0.0f, 0.37f, 1.0f}) {
        const std::vector<long double> fixed = SweepsToConvergence(16, 32, field);
        AnglesAt(basis, field, theta);
        double worst = 0;
        for (std::size_t k = 0; k < theta.size(); ++k) {
            worst = std::max(worst, static_cast<double>(std::fabs(theta[k] - fixed[k])));
        }
        EXPECT_LE(worst, 1e-9) << "field " << field;
    }
}

// --- Angles ---------------------------------------------------------------

TEST(PhysicalAngles, SuperpositionEqualsSeparateSolves) {
    PhysicalDesign d = Coarse();
    d.track_width = 3.3e-6;  // hx and hy differ: 33 x 20 cells
    const Mesh mesh = MeshOf(d);
    const AngleBasis basis = SolveAngleBasis(d, mesh);
    std::vector<double> theta(mesh.Nodes());
    for (const double field : {-1.0, -0.3, 0.0, 0.7, 1.0}) {
        AnglesAt(basis, field, theta);
        const std::vector<double> direct = SolveAngles(d, mesh, field);
        for (std::size_t k = 0; k < theta.size(); ++k) {
            ASSERT_NEAR(theta[k], direct[k], 1e-12) << "field " << field << " node " << k;
        }
        // The edges hold exactly the window's edge values.
        for (int j = 0; j < mesh.cols; ++j) {
            const double edge = (j == 0 || j == mesh.cols - 1) ? 0 : field * d.max_angle;
            EXPECT_EQ(theta[j], edge) << j;
            EXPECT_EQ(theta[(mesh.rows - 1) * mesh.cols + j], 0) << j;
        }
    }
}

// Meshes of any cell counts solve the five-point equation directly: sides
// FFTW transforms fast (both ways), a side it does not (prime 67 and 2 x 67,
// 101: the transform along x continued to a fast length beyond the
// element, or along y replaced by tridiagonal solves), so the residual at
// every interior node is rounding, the edges exact, and superposition holds.
struct MeshCase {
    const char* name;
    int cells_x;
    int cells_y;
};

class AnyMesh : public ::testing::TestWithParam<MeshCase> {};

TEST_P(AnyMesh, SolvesTheFivePointEquation) {
    const MeshCase& c = GetParam();
    PhysicalDesign d;
    d.cell = 0.05e-6;
    d.track_width = c.cells_x * d.cell;
    d.stripe_height = c.cells_y * d.cell;
    const Mesh mesh = MeshOf(d);
    ASSERT_EQ(mesh.cols - 1, c.cells_x);
    ASSERT_EQ(mesh.rows - 1, c.cells_y);
    const AngleBasis basis = SolveAngleBasis(d, mesh);
    std::vector<double> theta(mesh.Nodes());
    const double screen = 1 / (d.decay_length * d.decay_length);
    const double scale = 1 / (mesh.hy * mesh.hy);  // |theta| <= 1: the terms' size
    for (const double field : {0.0, 1.0, -0.4}) {
        AnglesAt(basis, field, theta);
        const std::vector<double> direct = SolveAngles(d, mesh, field);
        double worst = 0;
        for (int i = 1; i + 1 < mesh.rows; ++i) {
            for (int j = 1; j + 1 < mesh.cols; ++j) {
                const auto at = [&](int r, int col) { return direct[r * mesh.cols + col]; };
                const double t = at(i, j);
                const double residual =
                    (at(i, j + 1) - 2 * t + at(i, j - 1)) / (mesh.hx * mesh.hx) +
                    (at(i + 1, j) - 2 * t + at(i - 1, j)) / (mesh.hy * mesh.hy) -
                    (t - d.bias_angle) * screen;
                worst = std::max(worst, std::fabs(residual) / scale);
            }
        }
        EXPECT_LE(worst, 1e-12) << "field " << field;
        double apart = 0;
        for (std::size_t k = 0; k < theta.size(); ++k)
            apart = std::max(apart, std::fabs(theta[k] - direct[k]));
        EXPECT_LE(apart, 1e-12) << "field " << field;
        for (int j = 0; j < mesh.cols; ++j) {
            const double edge = (j == 0 || j == mesh.cols - 1) ? 0 : field * d.max_angle;
            EXPECT_EQ(direct[j], edge) << j;
            EXPECT_EQ(direct[(mesh.rows - 1) * mesh.cols + j], 0) << j;
        }
        for (int i = 0; i < mesh.rows; ++i) {
            EXPECT_EQ(direct[i * mesh.cols], 0) << i;
            EXPECT_EQ(direct[i * mesh.cols + mesh.cols - 1], 0) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Physical, AnyMesh,
                         ::testing::Values(MeshCase{"FastBothWays", 80, 40},
                                           MeshCase{"PrimeBothWays", 134, 67},
                                           MeshCase{"PrimeAlongY", 160, 67},
                                           MeshCase{"PrimeAlongX", 134, 80},
                                           MeshCase{"PrimeSquare", 101, 101}),
                         [](const auto& info) { return std::string(info.param.name); });

// Large meshes solve a basis on two threads: the same bits as on one, and
// as two bases solved at once; so too where x transforms slowly (257 x 514
// cells, 257 prime).
TEST(PhysicalAngles, TwoThreadsAtOnceGiveTheSameBitsAsOne) {
    for (const double cell : {4e-6 / 512, 2e-6 / 257}) {
        PhysicalDesign d;
        d.cell = cell;  // 257 x 513 or 258 x 515 nodes: the basis solves on two threads
        const AngleBasis alone = SolveAngleBasis(d, MeshOf(d), 1);
        AngleBasis first, second;
        {
            std::jthread a([&] { first = SolveAngleBasis(d); });
            std::jthread b([&] { second = SolveAngleBasis(d); });
        }
        EXPECT_TRUE(first.bias == alone.bias && first.unit == alone.unit) << cell;
        EXPECT_TRUE(second.bias == alone.bias && second.unit == alone.unit) << cell;
    }
}

// --- Resistance: closed forms, bounds, conservation ------------------------

struct UniformCase {
    const char* name;
    ResistanceMethod method;
    double current_angle;
    double rho_xx_over_perp;  // the closed form: R = rho_xx W / (Hs t)
    double tolerance;
};

class UniformAngles : public ::testing::TestWithParam<UniformCase> {};

// Bias 0 and max angle 0: theta = 0 everywhere, a uniform resistivity.
TEST_P(UniformAngles, GiveTheClosedForm) {
    const UniformCase& c = GetParam();
    PhysicalDesign d = Coarse();
    d.bias_angle = 0;
    d.max_angle = 0;
    d.current_angle = c.current_angle;
    d.resistance = c.method;
    const std::vector<double> fields = {-1, 0, 1};
    const PhysicalCurve curve = RunPhysicalCurve(d, fields);
    const double expected =
        c.rho_xx_over_perp * d.resistivity * d.track_width / (d.stripe_height * d.thickness);
    ASSERT_EQ(curve.points.size(), 3u);
    for (const PhysicalPoint& p : curve.points) {
        EXPECT_LE(Relative(p.resistance_ohm, expected), c.tolerance) << p.field;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Physical, UniformAngles,
    ::testing::Values(UniformCase{"CurrentAlongM", ResistanceMethod::kCurrent, 0, 1.02, 1e-9},
                      UniformCase{"BoundsAlongM", ResistanceMethod::kBounds, 0, 1.02, 1e-12},
                      // The classic barber pole at 90 deg: m across the current.
                      UniformCase{"CurrentAcrossM", ResistanceMethod::kCurrent, kPi / 2, 1, 1e-9},
                      UniformCase{"BoundsAcrossM", ResistanceMethod::kBounds, kPi / 2, 1, 1e-12}),
    [](const auto& info) { return std::string(info.param.name); });

// One cell's corners (i, j), (i, j+1), (i+1, j), (i+1, j+1): it conducts by
// the direction of their mean m, theta - current_angle from the current,
// sigma = (I - d_rho / (rho_perp + d_rho) u u^T) / rho_perp. Two pairs of
// corners give their bisector (not the mean of their tensors); corners that
// cancel exactly (cos b = -cos a to the bit) give corner (i, j)'s direction
// rather than none.
struct CellCase {
    const char* name;
    double theta[4];
    double current_angle;
    double direction;  // rad
};

class CellDirection : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellDirection, GivesTheCellsTensor) {
    const CellCase& c = GetParam();
    CellModel model;
    model.mesh = {.rows = 2, .cols = 2, .hx = 1e-7, .hy = 1e-7};
    model.rho_perp = 2e-7;
    model.d_rho = 0.02 * 2e-7;
    model.current_angle = c.current_angle;
    double u[2] = {0, 0};
    CellDirections(model.mesh, c.theta, u);
    EXPECT_NEAR(u[0], std::cos(c.direction), 1e-15);
    EXPECT_NEAR(u[1], std::sin(c.direction), 1e-15);
    CellConductivity sigma;
    CellConductivities(model, c.theta, std::span<CellConductivity>(&sigma, 1));
    const double ux = std::cos(c.direction - c.current_angle);
    const double uy = std::sin(c.direction - c.current_angle);
    const double g = model.d_rho / (model.rho_perp + model.d_rho);
    EXPECT_NEAR(sigma.xx * model.rho_perp, 1 - g * ux * ux, 1e-14);
    EXPECT_NEAR(sigma.xy * model.rho_perp, -g * ux * uy, 1e-14);
    EXPECT_NEAR(sigma.yy * model.rho_perp, 1 - g * uy * uy, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(
    Physical, CellDirection,
    ::testing::Values(CellCase{"Uniform", {0.3, 0.3, 0.3, 0.3}, 0, 0.3},
                      CellCase{"TurnedCurrent", {0.3, 0.3, 0.3, 0.3}, 0.5, 0.3},
                      CellCase{"Bisector", {0, 0, 1.2, 1.2}, 0, 0.6},
                      CellCase{"CornersCancelling",
                               {1.000001, 2.1415916535897934, -1.000001, -2.1415916535897934},
                               0,
                               1.000001}),
    [](const auto& info) { return std::string(info.param.name); });

// A strip 20 times as long as it is high at uniform 45 deg: far from the
// contacts no current crosses the strip, so E_x = rho_xx J_x.
TEST(PhysicalCurrentFlow, LongStripAtFortyFiveDegreesGivesRhoXX) {
    const double height = 1e-6;
    const double width = 20e-6;
    const double t = 20e-9;
    const Mesh mesh{.rows = 21, .cols = 401, .hx = width / 400, .hy = height / 20};
    CellModel model;
    model.mesh = mesh;
    model.rho_perp = 2e-7;
    model.d_rho = 0.02 * 2e-7;
    // theta = 45 deg: cos 2psi = 0, sin 2psi = 1.
    const std::vector<CellConductivity> sigma(mesh.Cells(), FilmConductivity(model, 0, 1));
    EXPECT_NE(sigma[0].xy, 0);
    CurrentFlowSolver solver(mesh, t);
    const CurrentFlow flow = solver.Solve(sigma);
    ASSERT_TRUE(flow.converged);
    const double rho_xx = FilmResistivityXX(model, 0);
    EXPECT_LE(Relative(flow.resistance_ohm, rho_xx * width / (height * t)), 0.005);
    EXPECT_LE(Relative(flow.current_out_a, flow.current_in_a), 1e-9);
}

// AMR 0 and a scalar resistivity varying from cell to cell (1 to 5 times
// rho_perp, fixed seed): current flow lies strictly between the bounds.
TEST(PhysicalCurrentFlow, ScalarFieldLiesBetweenTheBounds) {
    const Mesh mesh{.rows = 25, .cols = 41, .hx = 1e-7, .hy = 0.8e-7};
    const double t = 20e-9;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> factor(1, 5);
    std::vector<double> rho(mesh.Cells());
    std::vector<CellConductivity> sigma(mesh.Cells());
    for (std::size_t c = 0; c < rho.size(); ++c) {
        rho[c] = 2e-7 * factor(random);
        sigma[c] = {.xx = 1 / rho[c], .xy = 0, .yy = 1 / rho[c]};
    }
    const ResistanceBounds bounds = BoundsOf(mesh, t, rho);
    CurrentFlowSolver solver(mesh, t);
    const CurrentFlow flow = solver.Solve(sigma);
    ASSERT_TRUE(flow.converged);
    EXPECT_LT(bounds.lower_ohm, flow.resistance_ohm);
    EXPECT_LT(flow.resistance_ohm, bounds.upper_ohm);
    EXPECT_LE(Relative(flow.current_out_a, flow.current_in_a), 1e-9);
}

// Current in equals current out along a whole curve, with and without
// stripes, and the preconditioners keep the solver to a handful of
// iterations on the film and to under ten a point with stripes (multigrid
// on the cells' tensors; a dozen at most where a chunk starts afresh).
TEST(PhysicalCurrentFlow, CurrentInEqualsCurrentOut) {
    for (const bool stripes : {false, true}) {
        PhysicalDesign d = Coarse();
        if (stripes) d.stripes = Stripes{};
        const PhysicalCurve curve = RunPhysicalCurve(d, EvenFields(9));
        int iterations = 0;
        for (const PhysicalPoint& p : curve.points) {
            EXPECT_TRUE(p.converged);
            EXPECT_LE(Relative(p.current_out_a, p.current_in_a), 1e-9)
                << "stripes " << stripes << " field " << p.field;
            EXPECT_LE(p.iterations, stripes ? 12 : 6) << p.field;
            iterations += p.iterations;
        }
        EXPECT_LE(iterations, (stripes ? 10 : 5) * static_cast<int>(curve.points.size()));
    }
}

// Stripes parallel to the current (0 deg) or across it (90 deg), their edges
// inside cells, on a film without AMR: the laminate of the cells they cut
// gives the closed form, layers side by side (the conductances add) or one
// after the other along the current (the resistances add).
TEST(PhysicalCurrentFlow, StripesCutInsideCellsGiveTheLayersClosedForm) {
    for (const double degrees : {0.0, 90.0}) {
        PhysicalDesign d = Coarse();
        d.amr_ratio = 0;
        d.stripes =
            Stripes{.angle = degrees * kPi / 180, .pitch = 1e-6, .width = 0.43e-6, .ratio = 10};
        const Mesh mesh = MeshOf(d);
        const CellModel model = CellModelOf(d, mesh);
        // The bands' share of the side across them, exactly.
        const bool along = degrees == 0;
        const double side = along ? d.stripe_height : d.track_width;
        const double centre = side / 2;
        double covered = 0;
        for (int m = -4; m <= 4; ++m) {
            const double lo = std::max(0.0, centre + m * 1e-6 - 0.215e-6);
            const double hi = std::min(side, centre + m * 1e-6 + 0.215e-6);
            covered += std::max(0.0, hi - lo);
        }
        const double film = 1 / d.resistivity;
        const double stripe = 10 / d.resistivity;
        const double t = d.thickness;
        const double expected =
            along ? d.track_width / (t * (film * (side - covered) + stripe * covered))
                  : ((side - covered) / film + covered / stripe) / (t * d.stripe_height);
        const PhysicalCurve curve = RunPhysicalCurve(d, std::vector<double>{0.0});
        EXPECT_LE(Relative(curve.points[0].resistance_ohm, expected), 1e-12) << degrees;
        int cut = 0;
        for (const double f : model.coverage)
            cut += f > 0 && f < 1;
        EXPECT_GT(cut, 0) << degrees;
    }
}

// Stripes cut at 30 and 60 degrees on coarse cells, from nearly insulating
// (K = 1e-10) to nearly perfect conductors: R stays positive and falls as K
// rises, as the stripes conduct more; K = 1 on a film without AMR is the
// uniform film, rho W / (Hs t) to the last digits.
TEST(PhysicalCurrentFlow, StripesOfAnyRatioGiveAResistanceFallingWithTheRatio) {
    for (const double degrees : {30.0, 60.0}) {
        for (const double cell : {0.5e-6, 0.25e-6}) {
            double previous = std::numeric_limits<double>::infinity();
            for (const double ratio : {1e-10, 1e-3, 0.5, 10.0, 1e6}) {
                PhysicalDesign d = Coarse(cell);
                d.stripes = Stripes{.angle = degrees * kPi / 180, .ratio = ratio};
                const double r =
                    RunPhysicalCurve(d, std::vector<double>{0.0}).points[0].resistance_ohm;
                EXPECT_GT(r, 0) << degrees << " deg, cell " << cell << ", K " << ratio;
                EXPECT_LT(r, previous) << degrees << " deg, cell " << cell << ", K " << ratio;
                previous = r;
            }
            PhysicalDesign uniform = Coarse(cell);
            uniform.amr_ratio = 0;
            uniform.stripes = Stripes{.angle = degrees * kPi / 180, .ratio = 1};
            const double r =
                RunPhysicalCurve(uniform, std::vector<double>{0.0}).points[0].resistance_ohm;
            const double closed = uniform.resistivity * uniform.track_width /
                                  (uniform.stripe_height * uniform.thickness);
            EXPECT_LE(Relative(r, closed), 1e-12) << degrees << " deg, cell " << cell;
        }
    }
}

// The kept current density carries the sense current: through every column
// of cells, sum_i J_x hy t = 1 mA (to the discretisation's accuracy), and
// the point's angles are those of the basis.
TEST(PhysicalCurrentFlow, KeptDensityCarriesOneMilliampere) {
    const PhysicalDesign d = Coarse();
    CurveOptions options;
    options.keep = 1;
    const std::vector<double> fields = {0, 0.5};
    const PhysicalCurve curve = RunPhysicalCurve(d, fields, options);
    const Mesh& mesh = curve.mesh;
    ASSERT_EQ(curve.kept_density.size(), 2 * mesh.Cells());
    const int cell_cols = mesh.cols - 1;
    for (int j = 0; j < cell_cols; ++j) {
        double current = 0;
        for (int i = 0; i + 1 < mesh.rows; ++i) {
            current += curve.kept_density[2 * (i * cell_cols + j)] * mesh.hy * d.thickness;
        }
        EXPECT_NEAR(current, 1e-3, 1e-6) << "column " << j;
    }
    std::vector<double> theta(mesh.Nodes());
    AnglesAt(SolveAngleBasis(d), 0.5, theta);
    EXPECT_EQ(curve.kept_angles, theta);
}

// --- Curves ---------------------------------------------------------------

// A curve's resistances, angles by superposition and (bounds) node factors
// rotated from field to field, equal single solves at each field.
TEST(PhysicalCurve, EqualsSeparateSolvesAtEachField) {
    for (const ResistanceMethod method : {ResistanceMethod::kBounds, ResistanceMethod::kCurrent}) {
        PhysicalDesign d = Coarse();
        d.resistance = method;
        d.stripes = Stripes{};
        const std::vector<double> fields = EvenFields(21);
        const PhysicalCurve curve = RunPhysicalCurve(d, fields);
        ASSERT_EQ(curve.points.size(), fields.size());
        const Mesh mesh = MeshOf(d);
        const CellModel model = CellModelOf(d, mesh);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::vector<double> theta = SolveAngles(d, mesh, fields[k]);
            double separate = 0;
            if (method == ResistanceMethod::kBounds) {
                std::vector<double> rho(mesh.Cells());
                CellResistivitiesXX(model, theta, rho);
                separate = BoundsOf(mesh, d.thickness, rho).EstimateOhm();
            } else {
                std::vector<CellConductivity> sigma(mesh.Cells());
                std::vector<SplitCell> split(model.split.size());
                CellConductivities(model, theta, sigma, split);
                separate =
                    CurrentFlowSolver(mesh, d.thickness).Solve(sigma, {}, split).resistance_ohm;
            }
            EXPECT_LE(Relative(curve.points[k].resistance_ohm, separate), 1e-12)
                << "field " << fields[k];
        }
    }
}

TEST(PhysicalCurve, BoundsCurveIsTheSameOnOneAndTwoThreads) {
    PhysicalDesign d = Coarse(0.05e-6);
    d.resistance = ResistanceMethod::kBounds;
    const std::vector<double> fields = EvenFields(41);
    CurveOptions one;
    one.threads = 1;
    CurveOptions two;
    two.threads = 2;
    const PhysicalCurve a = RunPhysicalCurve(d, fields, one);
    const PhysicalCurve b = RunPhysicalCurve(d, fields, two);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t k = 0; k < a.points.size(); ++k) {
        EXPECT_EQ(a.points[k].resistance_ohm, b.points[k].resistance_ohm) << k;
        EXPECT_EQ(a.points[k].upper_ohm, b.points[k].upper_ohm) << k;
        EXPECT_EQ(a.points[k].lower_ohm, b.points[k].lower_ohm) << k;
    }
}

// Chunks of points side by side, and threads inside each solve on a mesh
// large enough for them: the same bits as one thread.
TEST(PhysicalCurve, CurrentCurveIsTheSameOnAnyNumberOfThreads) {
    PhysicalDesign d = Coarse(0.05e-6);
    d.stripes = Stripes{};
    const std::vector<double> fields = EvenFields(11);
    ResourcePool pool(8, kMemoryBudgetBytes);
    const PoolScope scope(pool);
    std::vector<PhysicalCurve> curves;
    for (const int threads : {1, 3, 8}) {
        CurveOptions options;
        options.threads = threads;
        options.keep = 5;
        curves.push_back(RunPhysicalCurve(d, fields, options));
    }
    for (const PhysicalCurve& c : curves) {
        ASSERT_EQ(c.points.size(), fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k) {
            EXPECT_EQ(c.points[k].field, fields[k]);
            EXPECT_EQ(c.points[k].resistance_ohm, curves[0].points[k].resistance_ohm) << k;
            EXPECT_EQ(c.points[k].iterations, curves[0].points[k].iterations) << k;
        }
        EXPECT_TRUE(c.kept_density == curves[0].kept_density);
    }
}

// A curve that starts on one core while the pool's others are busy takes
// them when they come free (as a study's last designs do): more solvers
// from its second chunk on, the same bits as one thread.
TEST(PhysicalCurve, CurrentCurveTakesCoresFreedWhileItRuns) {
    PhysicalDesign d = Coarse(0.05e-6);
    d.stripes = Stripes{};
    const std::vector<double> fields = EvenFields(21);
    CurveOptions one;
    one.threads = 1;
    const PhysicalCurve alone = RunPhysicalCurve(d, fields, one);

    ResourcePool pool(4, kMemoryBudgetBytes);
    const PoolScope scope(pool);
    ResourcePool::Lease probe = pool.Take(0);
    ResourcePool::Lease busy = pool.Take(0);
    ASSERT_EQ(busy.TakeMore(1, 0), 1);  // the curve starts on the fourth core
    int left_free = -1;
    CurveOptions options;
    options.keep = 17;
    options.each = [&](int k, const PhysicalPoint&) {
        if (k == 1) busy = ResourcePool::Lease();  // two cores come free
        if (k == 20) {
            left_free = probe.TakeMore(2, 0);
            probe.GiveBack(left_free);
        }
        return true;
    };
    const PhysicalCurve grown = RunPhysicalCurve(d, fields, options);
    EXPECT_EQ(left_free, 0);  // the curve took both
    ASSERT_EQ(grown.points.size(), fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k) {
        EXPECT_EQ(grown.points[k].resistance_ohm, alone.points[k].resistance_ohm) << k;
        EXPECT_EQ(grown.points[k].iterations, alone.points[k].iterations) << k;
    }
    CurveOptions keep_one = one;
    keep_one.keep = 17;
    EXPECT_TRUE(grown.kept_density == RunPhysicalCurve(d, fields, keep_one).kept_density);
}

TEST(PhysicalCurve, EachPointReportedInOrderAndFalseStops) {
    for (const ResistanceMethod method : {ResistanceMethod::kBounds, ResistanceMethod::kCurrent}) {
        PhysicalDesign d = Coarse();
        d.resistance = method;
        std::vector<int> seen;
        CurveOptions options;
        options.threads = 2;
        options.each = [&](int k, const PhysicalPoint&) {
            seen.push_back(k);
            return k < 10;
        };
        const PhysicalCurve curve = RunPhysicalCurve(d, EvenFields(21), options);
        EXPECT_TRUE(curve.stopped);
        EXPECT_EQ(curve.points.size(), 11u);
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
}

// Zero bias: R is even in the field without barber poles; with them (explicit
// stripes or the classic turned current) the slope at zero field is not zero
// and flips with the stripes' angle.
struct BarberCase {
    const char* name;
    bool explicit_stripes;
};

class BarberPoles : public ::testing::TestWithParam<BarberCase> {};

TEST_P(BarberPoles, GiveASlopeAtZeroFieldThatFlipsWithTheirAngle) {
    const std::vector<double> fields = {-0.1, 0, 0.1};
    double slopes[2] = {};
    for (int side = 0; side < 2; ++side) {
        PhysicalDesign d = Coarse();
        d.bias_angle = 0;
        const double angle = side == 0 ? kPi / 4 : -kPi / 4;
        if (GetParam().explicit_stripes) {
            d.stripes = Stripes{.angle = angle, .pitch = 1e-6, .width = 0.4e-6, .ratio = 20};
        } else {
            d.current_angle = angle;
        }
        const PhysicalCurve curve = RunPhysicalCurve(d, fields);
        const std::optional<PhysicalMetrics> m = PhysicalMetricsOf(curve.points);
        ASSERT_TRUE(m.has_value());
        slopes[side] = m->sensitivity_at_zero_ohm;
    }
    // Some 1e-3 of R per full field (R about 20 Ohm); without barber poles
    // the slope is rounding.
    EXPECT_GT(std::fabs(slopes[0]), 2e-3) << slopes[0];
    EXPECT_GT(std::fabs(slopes[1]), 2e-3) << slopes[1];
    EXPECT_LT(slopes[0] * slopes[1], 0) << slopes[0] << " " << slopes[1];

    PhysicalDesign plain = Coarse();
    plain.bias_angle = 0;
    const PhysicalCurve curve = RunPhysicalCurve(plain, fields);
    EXPECT_LE(std::fabs(PhysicalMetricsOf(curve.points)->sensitivity_at_zero_ohm),
              1e-9 * std::fabs(slopes[0]));
}

INSTANTIATE_TEST_SUITE_P(Physical, BarberPoles,
                         ::testing::Values(BarberCase{"ExplicitStripes", true},
                                           BarberCase{"TurnedCurrent", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Figures of a curve ---------------------------------------------------

struct FigureCase {
    const char* name;
    std::vector<double> fields;
    std::vector<double> resistances;
    double window;
    double at_zero;
    double delta_r_percent;
    double swing_percent;
    double sensitivity_at_zero;
    double sensitivity_max;
    double sensitivity_max_field;
    std::optional<double> nonlinearity_percent;
    double offset_ohm;
    std::optional<double> offset_percent;
};

class HandCurves : public ::testing::TestWithParam<FigureCase> {};

TEST_P(HandCurves, GiveTheFiguresWorkedOutOnPaper) {
    const FigureCase& c = GetParam();
    std::vector<PhysicalPoint> curve;
    for (std::size_t k = 0; k < c.fields.size(); ++k) {
        curve.push_back({.field = c.fields[k], .resistance_ohm = c.resistances[k]});
    }
    const std::optional<PhysicalMetrics> m = PhysicalMetricsOf(curve, c.window);
    ASSERT_TRUE(m.has_value());
    EXPECT_DOUBLE_EQ(m->resistance_at_zero_ohm, c.at_zero);
    EXPECT_EQ(m->resistance_at_min_field_ohm, c.resistances.front());
    EXPECT_EQ(m->resistance_at_max_field_ohm, c.resistances.back());
    EXPECT_NEAR(m->delta_r_percent, c.delta_r_percent, 1e-12);
    EXPECT_NEAR(m->swing_percent, c.swing_percent, 1e-12);
    EXPECT_DOUBLE_EQ(m->sensitivity_at_zero_ohm, c.sensitivity_at_zero);
    EXPECT_DOUBLE_EQ(m->sensitivity_max_ohm, c.sensitivity_max);
    EXPECT_EQ(m->sensitivity_max_field, c.sensitivity_max_field);
    ASSERT_EQ(m->nonlinearity_percent.has_value(), c.nonlinearity_percent.has_value());
    if (c.nonlinearity_percent) {
        EXPECT_NEAR(*m->nonlinearity_percent, *c.nonlinearity_percent, 1e-12);
    }
    EXPECT_NEAR(m->offset_ohm, c.offset_ohm, 1e-12);
    ASSERT_EQ(m->offset_percent.has_value(), c.offset_percent.has_value());
    if (c.offset_percent) {
        EXPECT_NEAR(*m->offset_percent, *c.offset_percent, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Physical, HandCurves,
                         ::testing::Values(
                             // R = 10 + 2H: straight, no offset.
                             FigureCase{"Straight",
                                        {-1, -0.5, 0, 0.5, 1},
                                        {8, 9, 10, 11, 12},
                                        0.75,
                                        10,
                                        40,
                                        40,
                                        2,
                                        2,
                                        -1,
                                        0,
                                        0,
                                        0},
                             // R = 10 + H^2: no slope at zero; the first of the two steepest
                             // points wins; R(-0.5) = R(0.5), so no non-linearity.
                             FigureCase{"Even",
                                        {-1, -0.5, 0, 0.5, 1},
                                        {11, 10.25, 10, 10.25, 11},
                                        0.5,
                                        10,
                                        0,
                                        10,
                                        0,
                                        -1.5,
                                        -1,
                                        std::nullopt,
                                        -0.5,
                                        -50},
                             // Zero between two points: R(0) = 11 and S(0) = 3 interpolated;
                             // window 0.5: line from R(-0.5) = 9.5 to R(0.5) = 12.5 misses both
                             // inner points by 0.25 of 3.
                             FigureCase{"ZeroBetweenPoints",
                                        {-0.75, -0.25, 0.25, 0.75},
                                        {9, 10, 12, 13},
                                        0.5,
                                        11,
                                        400.0 / 11,
                                        400.0 / 11,
                                        3,
                                        3,
                                        -0.25,
                                        0.25 / 3 * 100,
                                        0,
                                        0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The linear range, both ways: R = H + 0.1 H^3 at steps of 0.25. The line
// through +-1 misses R(0.5) by 0.0375, more than 1 % of its rise of 2.2;
// the line through +-0.75 misses R(0.5) by 0.0156 and R(0.25) by 0.0125,
// within 1 % of its rise of 1.584.
TEST(PhysicalMetrics, LinearRangeIsTheWidestWindowOfAStraightEnoughLine) {
    std::vector<PhysicalPoint> cubic;
    std::vector<PhysicalPoint> straight;
    for (int k = -4; k <= 4; ++k) {
        const double h = k / 4.0;
        cubic.push_back({.field = h, .resistance_ohm = 10 + h + 0.1 * h * h * h});
        straight.push_back({.field = h, .resistance_ohm = 10 + h});
    }
    EXPECT_EQ(PhysicalMetricsOf(cubic)->linear_range, 0.75);
    EXPECT_EQ(PhysicalMetricsOf(straight)->linear_range, 1);
    // At least the first step, as in the exact model.
    std::vector<PhysicalPoint> bent = cubic;
    for (PhysicalPoint& p : bent)
        p.resistance_ohm = 10 + std::fabs(p.field);
    EXPECT_EQ(PhysicalMetricsOf(bent)->linear_range, 0.25);
}

TEST(PhysicalMetrics, RefuseCurvesTheyCannotMeasure) {
    const auto curve = [](std::vector<double> fields) {
        std::vector<PhysicalPoint> c;
        for (const double h : fields)
            c.push_back({.field = h, .resistance_ohm = 1 + h});
        return c;
    };
    EXPECT_FALSE(PhysicalMetricsOf(curve({0})).has_value());
    EXPECT_FALSE(PhysicalMetricsOf(curve({0.1, 0.5, 1})).has_value());  // no zero
    EXPECT_FALSE(PhysicalMetricsOf(curve({-1, 0, 0, 1})).has_value());  // not ascending
    EXPECT_FALSE(PhysicalMetricsOf(curve({1, 0, -1})).has_value());
    // A window beyond the curve gives no non-linearity, the rest stays.
    const std::optional<PhysicalMetrics> m = PhysicalMetricsOf(curve({-0.05, 0, 0.05}), 0.1);
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(m->nonlinearity_percent.has_value());
    EXPECT_DOUBLE_EQ(m->sensitivity_at_zero_ohm, 1);
    // No point inside the window: no non-linearity (not 0).
    const std::optional<PhysicalMetrics> outside = PhysicalMetricsOf(curve({-1, 1}), 0.1);
    ASSERT_TRUE(outside.has_value());
    EXPECT_FALSE(outside->nonlinearity_percent.has_value());
    // Zero alone inside it (two points and the zero added): none either, not
    // the bend between the points beyond the window.
    std::vector<PhysicalPoint> bent_three = curve({-1, 0, 1});
    bent_three[0].resistance_ohm = 0.5;
    const std::optional<PhysicalMetrics> zero_only = PhysicalMetricsOf(bent_three, 0.1);
    ASSERT_TRUE(zero_only.has_value());
    EXPECT_FALSE(zero_only->nonlinearity_percent.has_value());
    EXPECT_EQ(zero_only->resistance_at_zero_ohm, 1);
    // An even curve whose two sides differ by rounding has no rise: no
    // non-linearity (not 1e13 %).
    std::vector<PhysicalPoint> even;
    for (const double h : {-1.0, -0.5, 0.0, 0.5, 1.0})
        even.push_back({.field = h, .resistance_ohm = 20 + h * h + (h > 0 ? 3e-14 : 0)});
    const std::optional<PhysicalMetrics> flat = PhysicalMetricsOf(even, 0.5);
    ASSERT_TRUE(flat.has_value());
    EXPECT_FALSE(flat->nonlinearity_percent.has_value());
}

// --- Mesh convergence -----------------------------------------------------

struct OrderCase {
    const char* name;
    double coarse, middle, fine;
    std::optional<double> order;
    std::optional<double> richardson;
};

class ObservedOrders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ObservedOrders, FollowFromThreeLevels) {
    const OrderCase& c = GetParam();
    const ObservedOrder o = ObservedOrderOf(c.coarse, c.middle, c.fine);
    ASSERT_EQ(o.order.has_value(), c.order.has_value());
    ASSERT_EQ(o.richardson.has_value(), c.richardson.has_value());
    if (c.order) {
        EXPECT_NEAR(*o.order, *c.order, 1e-12);
    }
    if (c.richardson) {
        EXPECT_NEAR(*o.richardson, *c.richardson, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Physical, ObservedOrders,
    ::testing::Values(OrderCase{"SecondOrder", 1 + 0.16, 1 + 0.04, 1 + 0.01, 2, 1},
                      OrderCase{"FirstOrderFromBelow", 2 - 0.4, 2 - 0.2, 2 - 0.1, 1, 2},
                      OrderCase{"Settled", 3, 3, 3, std::nullopt, std::nullopt},
                      OrderCase{"Oscillating", 1.1, 0.9, 1.05, std::nullopt, std::nullopt},
                      OrderCase{"Diverging", 1.01, 1.04, 1.16, std::nullopt, std::nullopt},
                      // Differences at the values' rounding, and differences that
                      // barely shrink (p = 0.26, whose estimate would lie 2.5
                      // differences away), are no convergence.
                      OrderCase{"AtRounding", 20 + 4e-13, 20 + 1e-13, 20, std::nullopt,
                                std::nullopt},
                      OrderCase{"BarelyShrinking", 1.2, 1.1, 1.0166, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The default design at D, D/2 and D/4: resistance at zero field converges
// at second order. The other figures' orders are printed for the record.
TEST(PhysicalConvergence, DefaultDesignConvergesAtSecondOrder) {
    const PhysicalDesign d;
    ASSERT_EQ(CheckConvergenceStudy(d, 3), PhysicalDesignFault::kNone);
    const ConvergenceStudy study = StudyConvergence(d, EvenFields(21));
    ASSERT_EQ(study.meshes.size(), 3u);
    EXPECT_EQ(study.meshes[0], MeshOf(d));
    EXPECT_EQ(study.meshes[2].cols, 321);
    EXPECT_EQ(study.meshes[2].rows, 161);
    for (const FigureConvergence& f : study.figures) {
        std::printf("%-28s", std::string(f.name).c_str());
        for (const std::optional<double>& v : f.values) {
            if (v) {
                std::printf(" %.9g", *v);
            } else {
                std::printf(" -");
            }
        }
        if (f.observed.order) {
            std::printf("  order %.3f\n", *f.observed.order);
        } else {
            std::printf("  no order\n");
        }
        if (f.name == "resistance_at_zero_ohm") {
            ASSERT_TRUE(f.observed.order.has_value());
            EXPECT_NEAR(*f.observed.order, 2, 0.3);
        }
        // Fields of the curve's points move from one to another: no order,
        // no estimate, however their values fall.
        if (f.name == "sensitivity_max_field" || f.name == "linear_range") {
            EXPECT_FALSE(f.observed.order.has_value()) << f.name;
            EXPECT_FALSE(f.observed.richardson.has_value()) << f.name;
        }
    }
}

// The figures of a striped design at D, D/2 and D/4 (D the default cell,
// 0.05 um), each printed with its observed order, against the same design at
// 0.0015625 um (converge --cell 0.00625 --levels 3 --points 21; there they
// lie within 0.01 % (R) and 0.05 % (dR/R0, slope) of where the finer meshes
// go). The cells the edges cut are split along a diagonal: edges along it or
// flatter than it take the triangles' laminate, steeper ones the immersed
// triangle. At every mesh R(0) lies within 0.2 % and dR/R0 and the slope at
// zero within 1 %, at D/4 R(0) within 0.05 %. No order of 1.8 holds on these
// meshes: the edges cut the cells at other places at each level, and where a
// stripe's edge meets the element's edge the potential goes as r^0.73
// (below), which bounds any uniform mesh's order of R to 1.46.
struct StripedCase {
    const char* name;
    double degrees;
    double resistance_ohm;  // at zero field
    double delta_r_percent;
    double slope_ohm;  // at zero field, per unit field
};

class StripedDesigns : public ::testing::TestWithParam<StripedCase> {};

TEST_P(StripedDesigns, LieNearTheirFineMeshFigures) {
    const StripedCase& c = GetParam();
    PhysicalDesign d;
    d.stripes = Stripes{.angle = c.degrees * kPi / 180};
    const ConvergenceStudy study = StudyConvergence(d, EvenFields(21));
    for (const FigureConvergence& f : study.figures) {
        double reference = 0;
        double tolerance = 0.01;
        if (f.name == "resistance_at_zero_ohm") {
            reference = c.resistance_ohm;
            tolerance = 0.002;
        } else if (f.name == "delta_r_percent") {
            reference = c.delta_r_percent;
        } else if (f.name == "sensitivity_at_zero_ohm") {
            reference = c.slope_ohm;
        } else {
            continue;
        }
        std::printf("%-26s", std::string(f.name).c_str());
        for (std::size_t k = 0; k < f.values.size(); ++k) {
            ASSERT_TRUE(f.values[k].has_value()) << f.name;
            const double error = Relative(*f.values[k], reference);
            std::printf(" %.9g (%.3f %%)", *f.values[k], 100 * error);
            EXPECT_LE(error, tolerance) << f.name << " level " << k;
        }
        if (f.observed.order) std::printf("  order %.3f", *f.observed.order);
        std::printf("\n");
        if (f.name == "resistance_at_zero_ohm") {
            EXPECT_LE(Relative(*f.values[2], reference), 5e-4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Physical, StripedDesigns,
                         ::testing::Values(StripedCase{"Flat30", 30, 5.968220833052792,
                                                       -0.196707239754626, -0.007068813369688343},
                                           StripedCase{"Diagonal45", 45, 8.419983658123506,
                                                       -0.3871946454968221, -0.019608444117222845},
                                           StripedCase{"Steep60", 60, 10.611606619249859,
                                                       -0.43883600816799356, -0.02756455055296314}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stripes at 45 degrees whose edges run through the nodes at every level
// (pitch and width sqrt 2 times a whole number of cells across the
// diagonal): no cell is cut, and R(0) converges at the order the corners set
// where the stripes' edges meet the element's (an insulating edge with the
// stripe in the 45 degree wedge, a contact with the film there): the
// potential goes as r^alpha there, alpha the root in (0, 1) of
//     K sin(alpha b) cos(alpha (pi - b)) + cos(alpha b) sin(alpha (pi - b)) = 0,
// b = pi / 4, K = 10: alpha = 0.7317, and the error of R, an energy, as
// h^(2 alpha) = h^1.463.
TEST(PhysicalConvergence, StripesThroughTheNodesConvergeAtTheCornersOrder) {
    const double k = 10;
    const double b = kPi / 4;
    const auto wedge = [&](double a) {
        return k * std::sin(a * b) * std::cos(a * (kPi - b)) +
               std::cos(a * b) * std::sin(a * (kPi - b));
    };
    double lo = 0.5;
    double hi = 0.99;
    ASSERT_LT(wedge(lo) * wedge(hi), 0);
    for (int n = 0; n < 60; ++n) {
        const double mid = (lo + hi) / 2;
        (wedge(lo) * wedge(mid) <= 0 ? hi : lo) = mid;
    }
    const double alpha = lo;
    EXPECT_NEAR(alpha, 0.7317, 1e-4);
    PhysicalDesign d;
    d.cell = 0.1e-6;
    d.stripes = Stripes{.angle = kPi / 4,
                        .pitch = std::sqrt(2.0) * 1e-6,
                        .width = std::sqrt(2.0) * 0.4e-6,
                        .ratio = k};
    const ConvergenceStudy study = StudyConvergence(d, EvenFields(5));
    for (const FigureConvergence& f : study.figures) {
        if (f.name != "resistance_at_zero_ohm") continue;
        ASSERT_TRUE(f.observed.order.has_value());
        std::printf("order %.4f, 2 alpha %.4f\n", *f.observed.order, 2 * alpha);
        EXPECT_NEAR(*f.observed.order, 2 * alpha, 0.03);
    }
}

// --- Limits ---------------------------------------------------------------

struct FaultCase {
    const char* name;
    void (*change)(PhysicalDesign&);
    PhysicalDesignFault fault;
};

class DesignFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DesignFaults, AreFoundBeforeSolving) {
    PhysicalDesign d;
    GetParam().change(d);
    EXPECT_EQ(CheckPhysicalDesign(d), GetParam().fault);
}

using F = PhysicalDesignFault;
INSTANTIATE_TEST_SUITE_P(
    Physical, DesignFaults,
    ::testing::Values(
        FaultCase{"Default", [](PhysicalDesign&) {}, F::kNone},
        FaultCase{"ZeroWidth", [](PhysicalDesign& d) { d.track_width = 0; }, F::kSize},
        FaultCase{"NegativeThickness", [](PhysicalDesign& d) { d.thickness = -1e-9; }, F::kSize},
        FaultCase{"NanCell", [](PhysicalDesign& d) { d.cell = std::nan(""); }, F::kSize},
        FaultCase{"ZeroDecay", [](PhysicalDesign& d) { d.decay_length = 0; }, F::kDecayLength},
        FaultCase{"ZeroResistivity", [](PhysicalDesign& d) { d.resistivity = 0; }, F::kResistivity},
        FaultCase{"AmrMinusOne", [](PhysicalDesign& d) { d.amr_ratio = -1; }, F::kAmrRatio},
        FaultCase{"InfiniteBias", [](PhysicalDesign& d) { d.bias_angle = INFINITY; }, F::kAngle},
        FaultCase{"ZeroPitch", [](PhysicalDesign& d) { d.stripes = Stripes{.pitch = 0}; },
                  F::kStripes},
        FaultCase{"CellAboveHalfHeight", [](PhysicalDesign& d) { d.cell = 1.01e-6; },
                  F::kCellAboveHalfSide},
        FaultCase{"CellHalfHeight", [](PhysicalDesign& d) { d.cell = 1e-6; }, F::kNone},
        FaultCase{"CellAboveHalfWidth",
                  [](PhysicalDesign& d) {
                      d.track_width = 1e-6;
                      d.cell = 0.6e-6;
                  },
                  F::kCellAboveHalfSide},
        // 4096 cells along the track: within the limit; both methods fit
        // the memory budget at 2049 x 4097 nodes, current flow at 4097 x
        // 4097 nodes does not.
        FaultCase{"MostCellsBounds",
                  [](PhysicalDesign& d) {
                      d.cell = d.track_width / 4096;
                      d.resistance = ResistanceMethod::kBounds;
                  },
                  F::kNone},
        FaultCase{"MostCellsCurrent", [](PhysicalDesign& d) { d.cell = d.track_width / 4096; },
                  F::kNone},
        FaultCase{"MostCellsBothSidesCurrent",
                  [](PhysicalDesign& d) {
                      d.stripe_height = d.track_width;
                      d.cell = d.track_width / 4096;
                  },
                  F::kMemory},
        FaultCase{"TooManyCells",
                  [](PhysicalDesign& d) {
                      d.cell = d.track_width / 4097;
                      d.resistance = ResistanceMethod::kBounds;
                  },
                  F::kTooManyCells},
        FaultCase{"AstronomicalCells", [](PhysicalDesign& d) { d.cell = 1e-30; }, F::kTooManyCells},
        // What no double of the solve would hold.
        FaultCase{"BiasOfManyTurns", [](PhysicalDesign& d) { d.bias_angle = 1e300; },
                  F::kAngleTooLarge},
        FaultCase{"StripesOfManyTurns",
                  [](PhysicalDesign& d) { d.stripes = Stripes{.angle = -2e7}; }, F::kAngleTooLarge},
        FaultCase{"DecayFarBelowTheCell", [](PhysicalDesign& d) { d.decay_length = 1e-166; },
                  F::kDecayTooShort},
        FaultCase{"HugeAmrRatio", [](PhysicalDesign& d) { d.amr_ratio = 1e198; }, F::kContrast},
        FaultCase{"NoResistivityAlongM", [](PhysicalDesign& d) { d.amr_ratio = -1 + 1e-13; },
                  F::kContrast},
        FaultCase{"StripesOfNoResistance",
                  [](PhysicalDesign& d) { d.stripes = Stripes{.ratio = 1e12}; }, F::kContrast},
        FaultCase{"TinyResistivity", [](PhysicalDesign& d) { d.resistivity = 1e-308; },
                  F::kResistanceScale},
        FaultCase{"ThickFilm", [](PhysicalDesign& d) { d.thickness = 1e290; }, F::kResistanceScale},
        FaultCase{"HugeResistivity", [](PhysicalDesign& d) { d.resistivity = 1e192; }, F::kNone},
        FaultCase{"TinyElement",
                  [](PhysicalDesign& d) {
                      d.track_width = 4e-306;
                      d.stripe_height = 2e-306;
                      d.cell = 5e-308;
                      d.decay_length = 5e-307;
                  },
                  F::kDensityScale}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicalLimits, MemoryEstimateGrowsWithTheMeshAndTheMethod) {
    const Mesh small{.rows = 257, .cols = 513, .hx = 1, .hy = 1};
    const Mesh large{.rows = 1025, .cols = 2049, .hx = 1, .hy = 1};
    const std::size_t bounds = EstimatedBytes(large, ResistanceMethod::kBounds);
    EXPECT_LT(EstimatedBytes(small, ResistanceMethod::kBounds), bounds);
    EXPECT_LT(bounds, EstimatedBytes(large, ResistanceMethod::kCurrent));
    // At least the arrays any curve holds: the basis (two doubles per node).
    EXPECT_GT(bounds, 2 * 8 * large.Nodes());
    EXPECT_LT(EstimatedBytes(large, ResistanceMethod::kCurrent), kMemoryBudgetBytes);
    EXPECT_EQ(CheckConvergenceStudy(PhysicalDesign{}, 3), PhysicalDesignFault::kNone);
    EXPECT_EQ(CheckConvergenceStudy(PhysicalDesign{}, 8), PhysicalDesignFault::kTooManyCells);
}

TEST(PhysicalLimits, AFilmIsCheckedWithoutItsElement) {
    PhysicalDesign d;
    d.track_width = 0;  // no element at all
    EXPECT_EQ(CheckFilm(d), PhysicalDesignFault::kNone);
    d.amr_ratio = 1e13;
    EXPECT_EQ(CheckFilm(d), PhysicalDesignFault::kContrast);
    d.amr_ratio = 0.02;
    d.current_angle = 1e8;
    EXPECT_EQ(CheckFilm(d), PhysicalDesignFault::kAngleTooLarge);
}

// --- Units of the solve ---------------------------------------------------

// The resistivity and the thickness only scale R: from 1e-200 to 1e200
// uOhm cm (1e-10 to 1e10 among them), and films from 1 pm to 1 mm, dR/R0 is
// the default's to 1e-12 and R is rho_perp / t times the same number, with
// either method.
TEST(PhysicalUnits, ResistivityAndThicknessOnlyScaleTheResistance) {
    const std::vector<double> fields = EvenFields(5);
    for (const ResistanceMethod method : {ResistanceMethod::kCurrent, ResistanceMethod::kBounds}) {
        PhysicalDesign reference = Coarse(0.25e-6);
        reference.resistance = method;
        const PhysicalCurve base = RunPhysicalCurve(reference, fields);
        const auto delta_r = [](const PhysicalCurve& c) {
            return (c.points.back().resistance_ohm - c.points.front().resistance_ohm) /
                   c.points[2].resistance_ohm;
        };
        for (int decade = -200; decade <= 200; decade += 10) {
            const double uohm_cm = std::pow(10.0, decade);
            for (const double thickness : {1e-12, 20e-9, 1e-3}) {
                PhysicalDesign d = reference;
                d.resistivity = uohm_cm * 1e-8;
                d.thickness = thickness;
                ASSERT_EQ(CheckPhysicalDesign(d), PhysicalDesignFault::kNone);
                const PhysicalCurve c = RunPhysicalCurve(d, fields);
                SCOPED_TRACE("1e" + std::to_string(decade) + " uOhm cm, " +
                             std::to_string(thickness) + " m");
                EXPECT_LE(Relative(delta_r(c), delta_r(base)), 1e-12);
                const double scale =
                    (d.resistivity / d.thickness) / (reference.resistivity / reference.thickness);
                EXPECT_LE(
                    Relative(c.points[2].resistance_ohm, base.points[2].resistance_ohm * scale),
                    1e-14);
            }
        }
    }
}

// Lengths scale by a power of two in the solve: an element 2^-600 or 2^600
// times the size has the same angles to the bit, the same resistance, and
// its current density scaled by the inverse of its size.
TEST(PhysicalUnits, AnElementOfAnySizeGivesTheSameAnglesAndResistance) {
    PhysicalDesign d = Coarse(0.25e-6);
    d.stripes = Stripes{};
    CurveOptions keep;
    keep.keep = 1;
    const std::vector<double> fields{-0.5, 0.5};
    const PhysicalCurve base = RunPhysicalCurve(d, fields, keep);
    for (const int e : {-600, 600}) {
        PhysicalDesign scaled = d;
        for (double* length :
             {&scaled.track_width, &scaled.stripe_height, &scaled.cell, &scaled.decay_length,
              &scaled.stripes->pitch, &scaled.stripes->width})
            *length = std::ldexp(*length, e);
        ASSERT_EQ(CheckPhysicalDesign(scaled), PhysicalDesignFault::kNone) << e;
        const PhysicalCurve c = RunPhysicalCurve(scaled, fields, keep);
        EXPECT_EQ(c.kept_angles, base.kept_angles) << e;
        EXPECT_EQ(c.points[1].resistance_ohm, base.points[1].resistance_ohm) << e;
        ASSERT_EQ(c.kept_density.size(), base.kept_density.size());
        for (std::size_t k = 0; k < c.kept_density.size(); k += 17)
            EXPECT_EQ(c.kept_density[k], std::ldexp(base.kept_density[k], -e)) << e;
    }
}

TEST(PhysicalMesh, MapsSidesToNodesEdgesIncluded) {
    PhysicalDesign d;
    EXPECT_EQ(MeshOf(d), (Mesh{.rows = 41, .cols = 81, .hx = 4e-6 / 80, .hy = 2e-6 / 40}));
    d.track_width = 4.02e-6;  // 80.4 cells: 80, stretched to fit
    const Mesh m = MeshOf(d);
    EXPECT_EQ(m.cols, 81);
    EXPECT_DOUBLE_EQ(m.hx * 80, 4.02e-6);
    const Mesh fine = RefinedMesh(m, 2);
    EXPECT_EQ(fine.cols, 321);
    EXPECT_EQ(fine.rows, 161);
    EXPECT_EQ(fine.hx * 4, m.hx);
    EXPECT_NEAR(DecayLengthOf(d.cell, RateOf(d.cell, d.decay_length)), d.decay_length, 1e-20);
}

}  // namespace
}  // namespace velmorin
