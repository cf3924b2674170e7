// Current flow through a magnetization given cell by cell, as micromagnetic
// tools hold it: the anisotropic magnetoresistance of each cell from its own
// magnetization, the physical model's film and barber poles, cells without
// magnetization outside the conductor, and layers side by side.
//
// Cells. nx x ny x nz cells of dx x dy x dz (metres), the magnetization m
// of cell (i, j, k) at 3 ((k ny + j) nx + i), x fastest, then y, then z (the
// order of OVF files). Only m's direction counts, so magnetizations in A/m
// serve as well as unit vectors; a cell whose m is 0 lies outside the magnet
// (a mask, a disc's surroundings) and does not conduct.
//
// Resistivity. With u = m / |m| turned by -phi (phi the turned current of
// the classic barber-pole model), u' = R(-phi) u, the cell's in-plane
// resistivity is
//     rho = rho_perp I + d_rho [[u'x^2, u'x u'y], [u'x u'y, u'y^2]],
// d_rho = amr_ratio rho_perp: rho_perp (1 + amr_ratio) along an in-plane u,
// rho_perp across it and everywhere in the plane for u along z; the cell
// conducts sigma = rho^-1 (for u in the plane the physical model's film
// tensor, current_flow.h). A cell a fraction f of which lies under a
// shorting stripe conducts (1 - f) sigma + f K / rho_perp I, the fraction
// sampled as the physical model samples it, the band through the centre of
// the cells' box.
//
// Contacts. The two ends along x (x = 0 at 1 V, x = nx dx at 0 V) or along y
// (ContactSides); the other sides insulate. The current angle phi and the
// stripes' angle count counterclockwise from the direction of the current
// (+x, or +y), so a design turned by 90 degrees with its contacts gives the
// same resistance.
//
// Layers. Each layer of cells is a film of thickness dz with a current flow
// of its own: no current crosses between layers, which are joined only by
// the two contacts (side by side, in parallel). R = 1 / sum 1 / R_k over the
// layers a conducting path crosses; each layer's current density at its
// share of a sense current of 1 mA.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conduction/current_flow.h"
#include "physical/physical_model.h"
#include "support/checked.h"

namespace velmorin {

struct CellGrid {
    std::array<int, 3> cells{1, 1, 1};    // nx, ny, nz
    std::array<double, 3> size{1, 1, 1};  // dx, dy, dz, m

    std::size_t Count() const {
        return static_cast<std::size_t>(cells[0]) * static_cast<std::size_t>(cells[1]) *
               static_cast<std::size_t>(cells[2]);
    }
    bool operator==(const CellGrid&) const = default;
};

// The film and its barber poles: a physical design's resistivity,
// amr_ratio, current_angle and stripes (nothing else of it is used).
struct Film {
    double resistivity = 2e-7;  // rho_perp, Ohm m
    double amr_ratio = 0.02;    // d_rho / rho_perp
    double current_angle = 0;   // phi, rad
    std::optional<Stripes> stripes;

    bool operator==(const Film&) const = default;
};

Film FilmOf(const PhysicalDesign& design);

// Whether current flow can run on the grid, or why not: at least 2 cells
// along each side of a layer, at most kMaxCellsPerSide, sizes above 0 and
// finite, and MagnetizationFlowBytes within the memory budget.
Checked<void> CheckCellGrid(const CellGrid& grid);

// Why a film's results on the grid would not be finite, or "": the film's
// resistance rho_perp L / (w dz) and its mean current density at 1 mA,
// 1 mA / (w dz), between either pair of ends, within kMinScale to kMaxScale
// (physical_model.h).
[[nodiscard]] std::string FilmGridProblem(const CellGrid& grid, const Film& film);

// What one solver holds at most, in bytes: every layer's current-flow solve
// and the cells' magnetization, tensors and density.
std::size_t MagnetizationFlowBytes(const CellGrid& grid);

struct MagnetizationFlow {
    double resistance_ohm = 0;       // the layers side by side; 0 when none is joined
    std::vector<double> layer_ohm;   // per layer; 0 where no conducting path crosses it
    std::array<double, 3> mean_m{};  // the mean direction u over the magnetic cells
    std::size_t magnetic_cells = 0;  // cells whose m is not 0
    // (Jx, Jy, Jz = 0) per cell in the grid's order, A/m^2 at 1 mA; empty
    // unless asked for.
    std::vector<double> density;
    bool connected = false;  // some layer's conducting path joins the contacts
    bool converged = true;   // every joined layer's solve reached its tolerance
    int iterations = 0;      // over the layers
};

// Current flow through magnetizations on one grid, solve after solve: each
// layer's solve starts from that layer's previous potential.
class MagnetizationSolver {
  public:
    // Needs a grid that CheckCellGrid takes and a film of resistivity above
    // 0 and amr_ratio above -1. Each layer's solve runs on `threads` threads,
    // with the same result for any number. Throws std::bad_alloc, and
    // std::system_error when a thread cannot be started.
    MagnetizationSolver(const CellGrid& grid, const Film& film, ContactSides contacts,
                        int threads = 1);
    ~MagnetizationSolver();
    MagnetizationSolver(const MagnetizationSolver&) = delete;
    MagnetizationSolver& operator=(const MagnetizationSolver&) = delete;

    const CellGrid& Grid() const { return grid_; }

    // m: 3 values per cell, finite. With `density` the flow's density too.
    MagnetizationFlow Solve(std::span<const double> m, bool density = false);

    // Forget the previous potentials: the next solve starts afresh.
    void Reset();

    // The tensor of each cell of layer `layer` (cells in the grid's order),
    // and with `split` (as many as the cell model's split cells) the
    // triangles' tensors of the cells a stripe's edge cuts along a diagonal.
    void LayerConductivities(std::span<const double> m, int layer, std::span<CellConductivity> out,
                             std::span<SplitCell> split = {}) const;

  private:
    CellGrid grid_;
    CellModel model_;
    Mesh mesh_;
    std::vector<std::unique_ptr<CurrentFlowSolver>> layers_;
    std::vector<CellConductivity> sigma_;
    std::vector<SplitCell> split_;
    std::vector<double> layer_density_;
    double ohms_ = 1;           // the solve's resistance to ohms
    double density_scale_ = 1;  // the solve's current density to A/m^2
};

}  // namespace velmorin
