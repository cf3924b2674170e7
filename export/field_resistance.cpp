#include "export/field_resistance.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "physical/step_costs.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kRun = kFilesPerRun;
// From this many nodes a layer on, a solve runs on the cores its run was
// given, as a physical curve's do: below it a solve takes too little for
// threads to share.
constexpr std::size_t kThreadedSolveNodes = 1 << 18;

// Threads for each of `workers` solves side by side on `cores` cores.
int SolveThreads(const CellGrid& grid, int cores, int workers) {
    const Mesh mesh = MeshOfCells(grid.cells[0], grid.cells[1], grid.size[0], grid.size[1]);
    return mesh.Nodes() >= kThreadedSolveNodes ? std::max(1, cores / workers) : 1;
}

std::string Named(const std::string& path, const std::string& problem) {
    return EscapedText(path, kShownNameCharacters) + ": " + problem;
}

}  // namespace

Checked<CellGrid> MagnetizationGrid(const OvfField& field) {
    if (field.dimension != 3) {
        return Refusal{"holds " + std::to_string(field.dimension) + " value" +
                       (field.dimension == 1 ? "" : "s") + " per point; a magnetization has 3"};
    }
    const double metres = MetresPerMeshUnit(field.mesh_unit);
    if (metres == 0) {
        return Refusal{"its meshunit " + QuotedText(field.mesh_unit) +
                       " is not m, um or nm, so its cells have no size"};
    }
    CellGrid grid;
    for (int a = 0; a < 3; ++a) {
        grid.cells[a] = field.nodes[a];
        grid.size[a] = field.step[a] * metres;
    }
    if (Checked<void> fits = CheckCellGrid(grid); !fits.ok()) return Refusal{fits.Reason()};
    return grid;
}

std::uint64_t FileUnits(const CellGrid& grid, bool stripes) {
    const Mesh mesh = MeshOfCells(grid.cells[0], grid.cells[1], grid.size[0], grid.size[1]);
    return CurrentPointUnits(mesh, stripes) * static_cast<std::uint64_t>(grid.cells[2]);
}

Checked<MagnetizationFlow> ResistanceOfCells(const CellGrid& grid, std::span<const double> m,
                                             const Film& film, ContactSides contacts,
                                             bool density) {
    if (std::string problem = FilmGridProblem(grid, film); !problem.empty())
        return Refusal{std::move(problem)};
    ResourcePool::Lease lease = CurrentPool().Take(MagnetizationFlowBytes(grid));
    const int cores = 1 + lease.TakeMore(CurrentPool().Cores() - 1, 0);
    MagnetizationSolver solver(grid, film, contacts, SolveThreads(grid, cores, 1));
    MagnetizationFlow flow = solver.Solve(m, density);
    if (!flow.connected) return Refusal{std::string(kDisconnectedText)};
    return flow;
}

Checked<MagnetizationFlow> ResistanceOfField(const OvfField& field, const Film& film,
                                             ContactSides contacts, bool density) {
    const Checked<CellGrid> grid = MagnetizationGrid(field);
    if (!grid.ok()) return Refusal{grid.Reason()};
    return ResistanceOfCells(grid.Value(), field.values, film, contacts, density);
}

namespace {

// How many jobs go side by side, and the threads of each one's solves: as
// many as the cores (`jobs`, 0 for every core) and the memory `lease` can
// take more of allow, for `runs` runs of files of `per_job` bytes each; the
// cores left over go back.
std::pair<int, int> SideBySide(ResourcePool::Lease& lease, const CellGrid& grid,
                               std::size_t per_job, std::size_t runs, int jobs) {
    const int wanted = jobs > 0 ? jobs : CurrentPool().Cores();
    const int cores = 1 + lease.TakeMore(wanted - 1, 0);
    int workers = std::min(cores, static_cast<int>(std::min<std::size_t>(runs, 1 << 20)));
    if (workers > 1) {
        const std::size_t before = lease.bytes();
        lease.TakeMore(0, per_job * static_cast<std::size_t>(workers - 1));
        workers = 1 + static_cast<int>((lease.bytes() - before) / per_job);
    }
    const int solve_threads = SolveThreads(grid, cores, workers);
    lease.GiveBack(cores - workers * solve_threads);
    return {workers, solve_threads};
}

// What the jobs of ResistanceOfFiles share: the files, their results and the
// reasons of the files refused, the first of them in order.
struct FilesSolve {
    std::span<const std::string> paths;
    const FilesRun& run;
    int solve_threads = 1;
    std::vector<FileResistance> results;
    std::vector<std::string> problems;
    std::atomic<std::size_t> first_bad{kNone};
    OvfField first_field;

    void Fail(std::size_t k, const std::string& problem) {
        problems[k] = Named(paths[k], problem);
        std::size_t bad = first_bad.load();
        while (k < bad && !first_bad.compare_exchange_weak(bad, k)) {
        }
    }

    // Reads and solves file k with `solver` (made anew for a grid of its
    // own); false once the run of files is to end there.
    bool SolveFile(std::size_t k, std::unique_ptr<MagnetizationSolver>& solver) {
        // Files after a refused one need not be read: the first refused one
        // in order is what the run reports.
        if (k > first_bad.load() || (run.watch != nullptr && run.watch->Stopped())) return false;
        Checked<OvfField> read =
            k == 0 ? Checked<OvfField>(std::move(first_field)) : ReadOvfFile(paths[k]);
        if (!read.ok()) {
            Fail(k, read.Reason());
            return false;
        }
        const OvfField& field = read.Value();
        const Checked<CellGrid> grid = MagnetizationGrid(field);
        if (!grid.ok()) {
            Fail(k, grid.Reason());
            return false;
        }
        if (std::string problem = FilmGridProblem(grid.Value(), run.film); !problem.empty()) {
            Fail(k, problem);
            return false;
        }
        if (!solver || solver->Grid() != grid.Value()) {
            solver = std::make_unique<MagnetizationSolver>(grid.Value(), run.film, run.contacts,
                                                           solve_threads);
        }
        FileResistance& result = results[k];
        result.flow = solver->Solve(field.values, run.density);
        if (!result.flow.connected) {
            Fail(k, std::string(kDisconnectedText));
            return false;
        }
        result.field = std::move(read.Value());
        if (!run.density) std::vector<double>().swap(result.field.values);
        if (run.watch != nullptr)
            run.watch->Add(FileUnits(grid.Value(), run.film.stripes.has_value()));
        return true;
    }
};

}  // namespace

Checked<std::vector<FileResistance>> ResistanceOfFiles(std::span<const std::string> paths,
                                                       const FilesRun& run) {
    const std::size_t n = paths.size();
    if (n == 0) return Refusal{"no file given"};
    // The first file sets how many runs go side by side.
    Checked<OvfField> first = ReadOvfFile(paths[0]);
    if (!first.ok()) return Refusal{Named(paths[0], first.Reason())};
    const Checked<CellGrid> first_grid = MagnetizationGrid(first.Value());
    if (!first_grid.ok()) return Refusal{Named(paths[0], first_grid.Reason())};
    if (const std::string problem = FilmGridProblem(first_grid.Value(), run.film); !problem.empty())
        return Refusal{Named(paths[0], problem)};
    const std::size_t per_job =
        MagnetizationFlowBytes(first_grid.Value()) + first.Value().values.size() * sizeof(double);
    const std::size_t runs = (n + kRun - 1) / kRun;
    ResourcePool::Lease lease = CurrentPool().Take(per_job);
    const auto [workers, solve_threads] =
        SideBySide(lease, first_grid.Value(), per_job, runs, run.jobs);
    const std::size_t jobs = static_cast<std::size_t>(workers);

    FilesSolve solve{paths, run, solve_threads, {}, {}, {kNone}, {}};
    solve.results.resize(n);
    solve.problems.resize(n);
    solve.first_field = std::move(first.Value());
    std::vector<std::exception_ptr> failures(jobs);

    // Runs of kRun consecutive files, each solve of a run starting from the
    // one before: the runs, not the threads, set the starts, so the results
    // are the same for any number of jobs.
    std::atomic<std::size_t> next_run{0};
    const auto work = [&](std::size_t job) {
        std::unique_ptr<MagnetizationSolver> solver;
        try {
            for (std::size_t r = next_run++; r < runs; r = next_run++) {
                if (solver) solver->Reset();
                for (std::size_t k = r * kRun; k < std::min(n, (r + 1) * kRun); ++k) {
                    if (!solve.SolveFile(k, solver)) break;
                }
            }
        } catch (...) {
            failures[job] = std::current_exception();
        }
    };
    if (jobs == 1) {
        work(0);
    } else {
        std::vector<std::jthread> threads;
        threads.reserve(jobs);
        for (std::size_t job = 0; job < jobs; ++job)
            threads.emplace_back(work, job);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    if (run.watch != nullptr && run.watch->Stopped()) return Refusal{"stopped"};
    if (const std::size_t bad = solve.first_bad.load(); bad != kNone)
        return Refusal{solve.problems[bad]};
    return std::move(solve.results);
}

VectorField CurrentDensityField(const OvfField& field, const MagnetizationFlow& flow,
                                const std::string& source) {
    VectorField out;
    out.title = "Velmorin current density";
    out.descriptions = {
        "written by Velmorin: the current density of the magnetization in " + source,
        "resistance " + ShortestText(flow.resistance_ohm) + " ohm by current flow",
        "at a sense current of 1 mA; cells without magnetization carry none"};
    out.mesh_unit = field.mesh_unit;
    out.nodes = field.nodes;
    out.base = field.base;
    out.step = field.step;
    out.labels = {"J_x", "J_y", "J_z"};
    out.units = {"A/m2", "A/m2", "A/m2"};
    out.value = [&flow](std::size_t k) -> std::array<double, 3> {
        return {flow.density[3 * k], flow.density[3 * k + 1], flow.density[3 * k + 2]};
    };
    return out;
}

}  // namespace velmorin
