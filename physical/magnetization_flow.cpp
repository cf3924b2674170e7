#include "physical/magnetization_flow.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "physical/cell_model.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

bool Positive(double v) {
    return std::isfinite(v) && v > 0;
}

}  // namespace

Film FilmOf(const PhysicalDesign& design) {
    return Film{.resistivity = design.resistivity,
                .amr_ratio = design.amr_ratio,
                .current_angle = design.current_angle,
                .stripes = design.stripes};
}

Checked<void> CheckCellGrid(const CellGrid& grid) {
    static constexpr const char* kAxes[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        if (!Positive(grid.size[a]))
            return Refusal{std::string("its cell size along ") + kAxes[a] + " is not above 0"};
    }
    for (int a = 0; a < 2; ++a) {
        if (grid.cells[a] < 2) {
            return Refusal{std::string("it has ") + std::to_string(grid.cells[a]) + " cell along " +
                           kAxes[a] + "; current flow needs at least 2"};
        }
        if (grid.cells[a] > kMaxCellsPerSide) {
            return Refusal{"it has " + std::to_string(grid.cells[a]) + " cells along " + kAxes[a] +
                           ", above the " + std::to_string(kMaxCellsPerSide) +
                           " current flow takes"};
        }
    }
    if (grid.cells[2] < 1) return Refusal{"it has no layer of cells"};
    if (const std::size_t bytes = MagnetizationFlowBytes(grid); bytes > kMemoryBudgetBytes) {
        return Refusal{"its current flow needs " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
                       " MiB, above the memory budget of " +
                       std::to_string(kMemoryBudgetBytes >> 30) + " GiB"};
    }
    return {};
}

std::string FilmGridProblem(const CellGrid& grid, const Film& film) {
    // The film's resistance and mean current density at 1 mA between either
    // pair of ends.
    for (int along = 0; along < 2; ++along) {
        PhysicalDesign d;
        d.track_width = grid.cells[along] * grid.size[along];
        d.stripe_height = grid.cells[1 - along] * grid.size[1 - along];
        d.thickness = grid.size[2];
        d.resistivity = film.resistivity;
        for (const auto& [value, what, unit] :
             {std::tuple{FilmResistanceOhm(d), "its film's resistance", "Ω"},
              std::tuple{FilmCurrentDensity(d), "its current density at 1 mA", "A/m²"}}) {
            if (value >= kMinScale && value <= kMaxScale) continue;
            std::string text = what;
            if (std::isfinite(value) && value > 0)
                text += " of " + ShortestText(value) + " " + unit;
            return text + " is " +
                   (value > kMaxScale ? "above " + ShortestText(kMaxScale)
                                      : "below " + ShortestText(kMinScale)) +
                   " " + unit + ", beyond what a result can hold";
        }
    }
    return {};
}

std::size_t MagnetizationFlowBytes(const CellGrid& grid) {
    const Mesh mesh = MeshOfCells(grid.cells[0], grid.cells[1], grid.size[0], grid.size[1]);
    // Per layer: its solve; per cell: m, the layer's tensors and the density.
    const std::size_t cells = grid.Count();
    // Each layer's solve may need multigrid (cells that do not conduct,
    // stripes): counted always.
    return static_cast<std::size_t>(grid.cells[2]) *
               (CurrentSolverBytes(mesh, true) + MultigridBytes(mesh)) +
           cells * sizeof(double) * (3 + 3 + 3);
}

MagnetizationSolver::MagnetizationSolver(const CellGrid& grid, const Film& film,
                                         ContactSides contacts, int threads)
    : grid_(grid), mesh_(MeshOfCells(grid.cells[0], grid.cells[1], grid.size[0], grid.size[1])) {
    // The film's cell model over the box of the cells, its stripes' angle
    // counted from the current's direction.
    PhysicalDesign design;
    design.track_width = grid.cells[0] * grid.size[0];
    design.stripe_height = grid.cells[1] * grid.size[1];
    design.thickness = grid.size[2];
    design.resistivity = film.resistivity;
    design.amr_ratio = film.amr_ratio;
    design.current_angle = film.current_angle;
    design.stripes = film.stripes;
    if (design.stripes && contacts == ContactSides::kYEnds)
        design.stripes->angle += std::numbers::pi / 2;
    design.cell = std::min(grid.size[0], grid.size[1]);
    // Solved in the units of the physical model's solve (physical_model.h).
    const SolveUnits units = SolveUnitsOf(design, mesh_);
    ohms_ = units.ohms;
    density_scale_ = units.density;
    model_ = CellModelOf(units.design, units.mesh,
                         contacts == ContactSides::kYEnds ? std::numbers::pi / 2 : 0.0);
    for (int k = 0; k < grid.cells[2]; ++k)
        layers_.push_back(std::make_unique<CurrentFlowSolver>(units.mesh, units.design.thickness,
                                                              contacts, threads));
    sigma_.resize(mesh_.Cells());
    split_.resize(model_.split.size());
}

MagnetizationSolver::~MagnetizationSolver() = default;

void MagnetizationSolver::Reset() {
    for (const auto& layer : layers_)
        layer->Reset();
}

void MagnetizationSolver::LayerConductivities(std::span<const double> m, int layer,
                                              std::span<CellConductivity> out,
                                              std::span<SplitCell> split) const {
    const std::size_t cells = mesh_.Cells();
    const double* v = m.data() + 3 * cells * static_cast<std::size_t>(layer);
    const double c = std::cos(model_.current_angle);
    const double s = std::sin(model_.current_angle);
    std::size_t next = 0;  // the next split cell, in cell order
    for (std::size_t n = 0; n < cells; ++n) {
        const double mx = v[3 * n];
        const double my = v[3 * n + 1];
        const double mz = v[3 * n + 2];
        const double norm = std::sqrt(mx * mx + my * my + mz * mz);
        const bool splits = next < split.size() && model_.split[next].cell == n;
        if (norm == 0) {
            out[n] = CellConductivity{};
            if (splits) {
                split[next] = {
                    .cell = n, .rising = model_.split[next].rising, .first = {}, .second = {}};
                ++next;
            }
            continue;
        }
        const double ux = mx / norm;
        const double uy = my / norm;
        const CellConductivity film =
            DirectionConductivity(model_, ux * c + uy * s, uy * c - ux * s);
        out[n] = model_.coverage.empty() ? film : WithStripes(model_, n, film);
        if (splits) {
            const CellModel::Split& cut = model_.split[next];
            split[next++] = {
                .cell = n,
                .rising = cut.rising,
                .first = CutTriangle(model_, cut.first_across, cut.first, cut.first_crossing, film),
                .second =
                    CutTriangle(model_, cut.second_across, cut.second, cut.second_crossing, film)};
        }
    }
}

MagnetizationFlow MagnetizationSolver::Solve(std::span<const double> m, bool density) {
    MagnetizationFlow flow;
    const std::size_t cells = mesh_.Cells();
    const int layers = grid_.cells[2];
    double sum[3] = {0, 0, 0};
    for (std::size_t n = 0; n < cells * layers; ++n) {
        const double mx = m[3 * n];
        const double my = m[3 * n + 1];
        const double mz = m[3 * n + 2];
        const double norm = std::sqrt(mx * mx + my * my + mz * mz);
        if (norm == 0) continue;
        ++flow.magnetic_cells;
        sum[0] += mx / norm;
        sum[1] += my / norm;
        sum[2] += mz / norm;
    }
    if (flow.magnetic_cells > 0) {
        for (int a = 0; a < 3; ++a)
            flow.mean_m[a] = sum[a] / static_cast<double>(flow.magnetic_cells);
    }
    if (density) {
        flow.density.assign(3 * cells * layers, 0.0);
        layer_density_.resize(2 * cells);
    }
    double conductance = 0;
    std::vector<double> layer_conductance(layers, 0.0);
    for (int k = 0; k < layers; ++k) {
        LayerConductivities(m, k, sigma_, split_);
        const CurrentFlow layer = layers_[k]->Solve(
            sigma_, density ? std::span<double>(layer_density_) : std::span<double>(), split_);
        flow.iterations += layer.iterations;
        flow.layer_ohm.push_back(layer.connected ? layer.resistance_ohm * ohms_ : 0);
        if (!layer.connected) continue;
        flow.connected = true;
        flow.converged = flow.converged && layer.converged;
        layer_conductance[k] = layer.current_in_a;
        conductance += layer.current_in_a;
        if (density) {
            // Each layer's density is at 1 mA through it; its share of the
            // sense current is its conductance's.
            double* out = flow.density.data() + 3 * cells * static_cast<std::size_t>(k);
            for (std::size_t n = 0; n < cells; ++n) {
                out[3 * n] = layer_density_[2 * n] * density_scale_;
                out[3 * n + 1] = layer_density_[2 * n + 1] * density_scale_;
            }
        }
    }
    if (!flow.connected) return flow;
    flow.resistance_ohm = 1 / conductance * ohms_;
    if (density && layers > 1) {
        for (int k = 0; k < layers; ++k) {
            const double share = layer_conductance[k] / conductance;
            double* out = flow.density.data() + 3 * cells * static_cast<std::size_t>(k);
            for (std::size_t n = 0; n < cells; ++n) {
                out[3 * n] *= share;
                out[3 * n + 1] *= share;
            }
        }
    }
    return flow;
}

}  // namespace velmorin
