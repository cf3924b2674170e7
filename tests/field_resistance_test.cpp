// The resistance of magnetizations in OVF files of every layout: closed forms
// of uniform states, a long strip at any angle, layers side by side, masks
// between the bounds of their cells, contacts along y.
#include "export/field_resistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "tests/ovf_maker.h"
#include "tests/scratch_dir.h"

namespace velmorin {
namespace {

using velmorin_test::MadeOvf;
using velmorin_test::MakeOvf;
using velmorin_test::OvfLayout;
using velmorin_test::OvfLayoutData;

constexpr double kRho = 2e-7;
constexpr double kAmr = 0.02;

Film PlainFilm() {
    return Film{.resistivity = kRho, .amr_ratio = kAmr, .stripes = {}};
}

// nx x ny x nz cells of 5 x 5 x 3 nm, m(i, j, k) per cell.
MadeOvf Cells(int nx, int ny, int nz,
              const std::function<std::array<double, 3>(int i, int j, int k)>& m) {
    MadeOvf f;
    f.nodes = {nx, ny, nz};
    f.step = {5e-9, 5e-9, 3e-9};
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                for (const double v : m(i, j, k))
                    f.values.push_back(v);
            }
        }
    }
    return f;
}

MagnetizationFlow Flow(const std::string& bytes, const Film& film = PlainFilm(),
                       ContactSides contacts = ContactSides::kXEnds, bool density = false) {
    const Checked<OvfField> field = OvfFieldFromBytes(bytes);
    EXPECT_TRUE(field.ok()) << field.Reason();
    const Checked<MagnetizationFlow> flow =
        ResistanceOfField(field.Value(), film, contacts, density);
    EXPECT_TRUE(flow.ok()) << flow.Reason();
    return flow.ok() ? flow.Value() : MagnetizationFlow{};
}

std::string LayoutName(const testing::TestParamInfo<OvfLayout>& info) {
    const OvfLayout& l = info.param;
    return std::string("Ovf") + (l.version == 1 ? "1" : "2") +
           (l.data == OvfLayoutData::kText      ? "Text"
            : l.data == OvfLayoutData::kBinary4 ? "Binary4"
                                                : "Binary8");
}

class UniformStates : public testing::TestWithParam<OvfLayout> {};

// R = rho L / (w t) to 1e-9 along and across the magnetization, whatever the
// layout, the mesh unit (nm in OVF 1.0 files here), the contacts, the
// magnetization's magnitude (A/m) and the layers: two layers side by side
// (twice the thickness), and one along beside one across (their
// conductances add).
TEST_P(UniformStates, GiveTheClosedFormResistance) {
    const OvfLayout layout = GetParam();
    const int nx = 40;
    const int ny = 10;
    const double length = nx * 5e-9;
    const double width = ny * 5e-9;
    const double t = 3e-9;
    const double along = kRho * (1 + kAmr);
    const double across = kRho;
    const auto file = [&](MadeOvf f) {
        if (layout.version == 1) {
            f.mesh_unit = "nm";
            for (double& s : f.step)
                s *= 1e9;
        }
        return MakeOvf(f, layout);
    };
    const auto uniform = [](double mx, double my, double mz) {
        return [=](int, int, int) { return std::array<double, 3>{mx, my, mz}; };
    };
    struct Case {
        const char* what;
        MadeOvf cells;
        ContactSides contacts;
        double ohm;
    };
    const Case cases[] = {
        {"along x", Cells(nx, ny, 1, uniform(1, 0, 0)), ContactSides::kXEnds,
         along * length / (width * t)},
        {"across x", Cells(nx, ny, 1, uniform(0, -1, 0)), ContactSides::kXEnds,
         across * length / (width * t)},
        {"out of the plane", Cells(nx, ny, 1, uniform(0, 0, 1)), ContactSides::kXEnds,
         across * length / (width * t)},
        {"along x in A/m", Cells(nx, ny, 1, uniform(-8e5, 0, 0)), ContactSides::kXEnds,
         along * length / (width * t)},
        {"along y", Cells(ny, nx, 1, uniform(0, 1, 0)), ContactSides::kYEnds,
         along * length / (width * t)},
        {"across y", Cells(ny, nx, 1, uniform(1, 0, 0)), ContactSides::kYEnds,
         across * length / (width * t)},
        {"two layers along x", Cells(nx, ny, 2, uniform(1, 0, 0)), ContactSides::kXEnds,
         along * length / (width * 2 * t)},
        {"a layer along, one across",
         Cells(nx, ny, 2,
               [](int, int, int k) {
                   return std::array<double, 3>{k == 0 ? 1.0 : 0.0, k == 0 ? 0.0 : 1.0, 0};
               }),
         ContactSides::kXEnds, 1 / (width * t / (along * length) + width * t / (across * length))},
    };
    for (const Case& c : cases) {
        const MagnetizationFlow flow = Flow(file(c.cells), PlainFilm(), c.contacts);
        EXPECT_NEAR(flow.resistance_ohm / c.ohm, 1, 1e-9) << c.what;
        EXPECT_TRUE(flow.converged) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ovf, UniformStates,
    testing::Values(OvfLayout{1, OvfLayoutData::kText}, OvfLayout{1, OvfLayoutData::kBinary4},
                    OvfLayout{1, OvfLayoutData::kBinary8}, OvfLayout{2, OvfLayoutData::kText},
                    OvfLayout{2, OvfLayoutData::kBinary4}, OvfLayout{2, OvfLayoutData::kBinary8}),
    LayoutName);

// A long strip (L / w = 20) magnetized at an angle psi from the current has
// the resistance of its rho_xx = rho_perp + d_rho cos^2 psi within 0.5 %
// (the contacts short the transverse field near the ends), psi from the
// magnetization's angle and the turned current alike, along x and along y.
TEST(FieldResistance, ALongStripAtAnAngleFollowsRhoXX) {
    const int long_side = 200;
    const int short_side = 10;
    const double t = 3e-9;
    const double ratio = static_cast<double>(long_side) / short_side;
    struct Case {
        double theta_deg;  // the magnetization, from the current
        double phi_deg;    // the turned current
        ContactSides contacts;
    };
    const Case cases[] = {{30, 0, ContactSides::kXEnds},  {45, 0, ContactSides::kXEnds},
                          {-60, 0, ContactSides::kXEnds}, {0, 45, ContactSides::kXEnds},
                          {60, 0, ContactSides::kYEnds},  {0, -30, ContactSides::kYEnds}};
    for (const Case& c : cases) {
        const bool y = c.contacts == ContactSides::kYEnds;
        // Counterclockwise from the current's direction, +x or +y.
        const double angle = (c.theta_deg + (y ? 90 : 0)) * std::numbers::pi / 180;
        const MadeOvf cells =
            Cells(y ? short_side : long_side, y ? long_side : short_side, 1, [&](int, int, int) {
                return std::array<double, 3>{std::cos(angle), std::sin(angle), 0};
            });
        Film film = PlainFilm();
        film.current_angle = c.phi_deg * std::numbers::pi / 180;
        const double psi = (c.theta_deg - c.phi_deg) * std::numbers::pi / 180;
        const double rho_xx = kRho * (1 + kAmr * std::cos(psi) * std::cos(psi));
        const MagnetizationFlow flow =
            Flow(MakeOvf(cells, {2, OvfLayoutData::kBinary8}), film, c.contacts);
        EXPECT_NEAR(flow.resistance_ohm / (rho_xx * ratio / t), 1, 0.005)
            << c.theta_deg << " " << c.phi_deg << " " << y;
    }
}

// A design turned by 90 degrees with its contacts, barber poles and all,
// has the same resistance: the angles count from the current's direction.
TEST(FieldResistance, ContactsAlongYSeeTheDesignTurned) {
    const int nx = 48;
    const int ny = 24;
    const auto theta = [](int i, int j) { return 0.3 + 0.02 * i - 0.03 * j; };
    const MadeOvf along_x = Cells(nx, ny, 1, [&](int i, int j, int) {
        return std::array<double, 3>{std::cos(theta(i, j)), std::sin(theta(i, j)), 0};
    });
    // Turned by +90 degrees: cell (i, j) to (ny - 1 - j, i), m to (-my, mx).
    const MadeOvf along_y = Cells(ny, nx, 1, [&](int i, int j, int) {
        const double a = theta(j, ny - 1 - i) + std::numbers::pi / 2;
        return std::array<double, 3>{std::cos(a), std::sin(a), 0};
    });
    for (const bool stripes : {false, true}) {
        Film film = PlainFilm();
        film.current_angle = stripes ? 0 : 0.4;
        if (stripes)
            film.stripes = Stripes{.angle = 0.7, .pitch = 60e-9, .width = 20e-9, .ratio = 10};
        const double rx = Flow(MakeOvf(along_x, {2, OvfLayoutData::kBinary8}), film).resistance_ohm;
        const double ry =
            Flow(MakeOvf(along_y, {2, OvfLayoutData::kBinary8}), film, ContactSides::kYEnds)
                .resistance_ohm;
        EXPECT_NEAR(ry / rx, 1, 1e-9) << stripes;
    }
}

// A disc magnetized along the current, nothing around it: between the
// series-parallel and parallel-series bounds of its cells (cells outside it
// conducting nothing), the current density zero outside and conserved.
TEST(FieldResistance, ADiscLiesBetweenTheBoundsOfItsCells) {
    const int n = 40;
    const auto inside = [n](int i, int j) {
        const double x = i + 0.5 - n / 2.0;
        const double y = j + 0.5 - n / 2.0;
        return x * x + y * y <= n * n / 4.0;
    };
    const MadeOvf disc = Cells(n, n, 1, [&](int i, int j, int) {
        return inside(i, j) ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 0, 0};
    });
    const MagnetizationFlow flow =
        Flow(MakeOvf(disc, {2, OvfLayoutData::kBinary4}), PlainFilm(), ContactSides::kXEnds, true);
    // Cells of 5 x 5 x 3 nm conduct 3e-9 / rho along x, in series along a
    // row and side by side in a column.
    const double cell_ohm = kRho * (1 + kAmr) / 3e-9;
    double rows_conductance = 0;
    double columns_ohm = 0;
    for (int j = 0; j < n; ++j) {
        bool whole = true;
        for (int i = 0; i < n; ++i)
            whole = whole && inside(i, j);
        if (whole) rows_conductance += 1 / (n * cell_ohm);
    }
    for (int i = 0; i < n; ++i) {
        int cells = 0;
        for (int j = 0; j < n; ++j)
            cells += inside(i, j);
        columns_ohm += cell_ohm / cells;
    }
    EXPECT_GT(flow.resistance_ohm, columns_ohm);
    EXPECT_LT(flow.resistance_ohm, 1 / rows_conductance);
    EXPECT_EQ(flow.magnetic_cells, 1264U);
    double through = 0;  // the current across the column of cells at i = n / 2
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::size_t c = static_cast<std::size_t>(j) * n + i;
            if (!inside(i, j)) {
                EXPECT_EQ(flow.density[3 * c], 0);
                EXPECT_EQ(flow.density[3 * c + 1], 0);
            }
            EXPECT_EQ(flow.density[3 * c + 2], 0);
        }
        through += flow.density[3 * (static_cast<std::size_t>(j) * n + n / 2)] * 5e-9 * 3e-9;
    }
    EXPECT_NEAR(through, 1e-3, 1e-5);
}

}  // namespace
}  // namespace velmorin
