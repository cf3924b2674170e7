// Speed and memory of the physical model on the default design at two meshes:
// 256 x 512 cells (257 x 513 nodes) and 1024 x 2048 cells.
//   PhysicalAngleBasis    the two angle solves alone
//   PhysicalBoundsCurve   a 101-point curve from -1 to 1 with the bounds
//   PhysicalCurrentPoint  one current-flow solve from the linear start (a
//                         point of a curve without the warm start)
//   PhysicalCurrentCurve  a 101-point current-flow curve on 1, 2 and 8 cores
//                         (a pool of that many: the chunks side by side and
//                         the threads inside each solve)
//   PhysicalStepCost      the time per node of each step of a curve on one
//                         core (the angle basis; a bounds point; a
//                         current-flow point on the film and with stripes)
//                         beside what physical/step_costs.h assumes
//                         (estimate_ratio: estimated over measured time of
//                         the whole curve)
//   PhysicalStepLimit     each step on one core beside its limit: the
//                         transforms it runs at the rate measured for them
//                         on this mesh, and the rest of its memory traffic at
//                         the bandwidth measured over arrays of its size
//                         (limit_ms, ratio = measured / limit)
//   PhysicalAnyMesh       meshes whose cell counts are prime beside a power
//                         of two: the angle basis and a current-flow point
//                         per node on one core
//   PhysicalStripedPoint  one current-flow point of stripes at 30, 45 and 60
//                         degrees on 256 x 512 cells, the cells their edges
//                         cut split into triangles (cut 1, as a curve runs
//                         them) beside each cut cell's laminate whole (cut
//                         0): the cost of the triangles, in time and in
//                         iterations
//   PhysicalPeakMemory    a child process runs one curve; its peak resident
//                         size (counter peak_MiB) beside EstimatedBytes
//                         (estimate_MiB)
// bench/physical_peer.py solves the same discrete equations with SciPy;
// bench/physical_compare.py runs both and prints the two side by side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "conduction/current_flow.h"
#include "conduction/r2r.h"
#include "exact/design.h"
#include "physical/angle_solve.h"
#include "physical/cell_model.h"
#include "physical/physical_curve.h"
#include "physical/physical_model.h"
#include "physical/step_costs.h"
#include "support/resource_pool.h"

namespace {

using velmorin::PhysicalDesign;

// The default design with `rows` cells across the stripe height (and twice
// as many along the track).
PhysicalDesign DesignWithCells(int rows, velmorin::ResistanceMethod method) {
    PhysicalDesign d;
    d.cell = d.stripe_height / rows;
    d.resistance = method;
    return d;
}

void SetMesh(benchmark::State& state, const PhysicalDesign& d) {
    const velmorin::Mesh mesh = velmorin::MeshOf(d);
    state.counters["nodes"] = static_cast<double>(mesh.Nodes());
}

void BM_PhysicalAngleBasis(benchmark::State& state) {
    const PhysicalDesign d =
        DesignWithCells(static_cast<int>(state.range(0)), velmorin::ResistanceMethod::kBounds);
    for (auto _ : state) {
        const velmorin::AngleBasis basis = velmorin::SolveAngleBasis(d);
        benchmark::DoNotOptimize(basis.unit.data());
    }
    SetMesh(state, d);
}
BENCHMARK(BM_PhysicalAngleBasis)
    ->ArgName("rows")
    ->Arg(256)
    ->Arg(257)
    ->Arg(1024)
    ->Arg(1021)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PhysicalBoundsCurve(benchmark::State& state) {
    const PhysicalDesign d =
        DesignWithCells(static_cast<int>(state.range(0)), velmorin::ResistanceMethod::kBounds);
    const std::vector<double> fields = velmorin::EvenFields(101);
    double at_half = 0;
    for (auto _ : state) {
        const velmorin::PhysicalCurve curve = velmorin::RunPhysicalCurve(d, fields);
        at_half = curve.points[75].resistance_ohm;  // H = 0.5
    }
    SetMesh(state, d);
    state.counters["resistance_at_half_ohm"] = at_half;
}
BENCHMARK(BM_PhysicalBoundsCurve)
    ->ArgName("rows")
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PhysicalCurrentPoint(benchmark::State& state) {
    const PhysicalDesign d =
        DesignWithCells(static_cast<int>(state.range(0)), velmorin::ResistanceMethod::kCurrent);
    const velmorin::Mesh mesh = velmorin::MeshOf(d);
    const velmorin::AngleBasis basis = velmorin::SolveAngleBasis(d);
    const velmorin::CellModel model = velmorin::CellModelOf(d, mesh);
    std::vector<double> theta(mesh.Nodes());
    std::vector<velmorin::CellConductivity> sigma(mesh.Cells());
    velmorin::CurrentFlowSolver solver(mesh, d.thickness);
    velmorin::CurrentFlow flow;
    for (auto _ : state) {
        // One point as a curve computes it: the angles, the cells, the solve.
        velmorin::AnglesAt(basis, 0.5, theta);
        velmorin::CellConductivities(model, theta, sigma);
        solver.Reset();
        flow = solver.Solve(sigma);
    }
    SetMesh(state, d);
    state.counters["iterations"] = flow.iterations;
    state.counters["resistance_at_half_ohm"] = flow.resistance_ohm;
}
BENCHMARK(BM_PhysicalCurrentPoint)
    ->ArgName("rows")
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PhysicalStripedPoint(benchmark::State& state) {
    PhysicalDesign d = DesignWithCells(256, velmorin::ResistanceMethod::kCurrent);
    d.stripes =
        velmorin::Stripes{.angle = static_cast<double>(state.range(0)) * std::numbers::pi / 180};
    const velmorin::Mesh mesh = velmorin::MeshOf(d);
    const velmorin::AngleBasis basis = velmorin::SolveAngleBasis(d);
    velmorin::CellModel model = velmorin::CellModelOf(d, mesh);
    if (state.range(1) == 0) model.split.clear();
    std::vector<double> theta(mesh.Nodes());
    std::vector<velmorin::CellConductivity> sigma(mesh.Cells());
    std::vector<velmorin::SplitCell> split(model.split.size());
    velmorin::CurrentFlowSolver solver(mesh, d.thickness);
    velmorin::AnglesAt(basis, 0, theta);
    velmorin::CellConductivities(model, theta, sigma, split);
    solver.Prepare(sigma, split);
    velmorin::CurrentFlow flow;
    for (auto _ : state) {
        velmorin::AnglesAt(basis, 0.5, theta);
        velmorin::CellConductivities(model, theta, sigma, split);
        solver.Reset();
        flow = solver.Solve(sigma, {}, split);
    }
    SetMesh(state, d);
    state.counters["split_cells"] = static_cast<double>(model.split.size());
    state.counters["iterations"] = flow.iterations;
    state.counters["resistance_at_half_ohm"] = flow.resistance_ohm;
}
BENCHMARK(BM_PhysicalStripedPoint)
    ->ArgNames({"degrees", "cut"})
    ->ArgsProduct({{30, 45, 60}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PhysicalCurrentCurve(benchmark::State& state) {
    const PhysicalDesign d =
        DesignWithCells(static_cast<int>(state.range(0)), velmorin::ResistanceMethod::kCurrent);
    const std::vector<double> fields = velmorin::EvenFields(101);
    velmorin::ResourcePool pool(static_cast<int>(state.range(1)), velmorin::kMemoryBudgetBytes);
    const velmorin::PoolScope scope(pool);
    double iterations = 0;
    for (auto _ : state) {
        const velmorin::PhysicalCurve curve = velmorin::RunPhysicalCurve(d, fields);
        iterations = 0;
        for (const velmorin::PhysicalPoint& p : curve.points)
            iterations += p.iterations;
    }
    SetMesh(state, d);
    state.counters["iterations_per_point"] = iterations / 101;
}
BENCHMARK(BM_PhysicalCurrentCurve)
    ->ArgNames({"rows", "cores"})
    ->ArgsProduct({{256, 1024}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);

// kind 0: bounds; 1: current flow on the film; 2: current flow with the
// default stripes. Per node: basis_ns (the two angle solves and the cells'
// model, once a curve) and point_ns (one point of a 101-point curve).
void BM_PhysicalStepCost(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(1));
    PhysicalDesign d = DesignWithCells(
        static_cast<int>(state.range(0)),
        kind == 0 ? velmorin::ResistanceMethod::kBounds : velmorin::ResistanceMethod::kCurrent);
    if (kind == 2) d.stripes = velmorin::Stripes{};
    const velmorin::Mesh mesh = velmorin::MeshOf(d);
    const std::vector<double> fields = velmorin::EvenFields(velmorin::kDefaultPoints);
    using Clock = std::chrono::steady_clock;
    double basis_s = 0;
    double curve_s = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const velmorin::AngleBasis basis = velmorin::SolveAngleBasis(d);
        const velmorin::CellModel model = velmorin::CellModelOf(d, mesh);
        benchmark::DoNotOptimize(basis.unit.data());
        benchmark::DoNotOptimize(model.coverage.data());
        const Clock::time_point solved = Clock::now();
        velmorin::CurveOptions one;
        one.threads = 1;
        const velmorin::PhysicalCurve curve = velmorin::RunPhysicalCurve(d, fields, one);
        benchmark::DoNotOptimize(curve.points.data());
        const Clock::time_point end = Clock::now();
        basis_s += std::chrono::duration<double>(solved - start).count();
        curve_s += std::chrono::duration<double>(end - solved).count();
    }
    const double n = static_cast<double>(state.iterations());
    const double nodes = static_cast<double>(mesh.Nodes());
    SetMesh(state, d);
    state.counters["basis_ns"] = basis_s / n / nodes * 1e9;
    state.counters["point_ns"] =
        (curve_s - basis_s) / n / static_cast<double>(fields.size()) / nodes * 1e9;
    state.counters["estimate_ratio"] =
        velmorin::PhysicalCurveWork(d, mesh, static_cast<int>(fields.size())).Seconds() /
        (curve_s / n);
}
BENCHMARK(BM_PhysicalStepCost)
    ->ArgNames({"rows", "kind"})
    ->ArgsProduct({{64, 256}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The least time of `repeats` runs of `run`, in seconds.
template <typename Run>
double Least(int repeats, Run run) {
    using Clock = std::chrono::steady_clock;
    double least = 1e300;
    for (int k = 0; k < repeats; ++k) {
        const Clock::time_point start = Clock::now();
        run();
        least = std::min(least, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return least;
}

// Bytes a second of a = b + s c over arrays of `values` doubles (24 bytes a
// value), the least time of five.
double Bandwidth(std::size_t values) {
    std::vector<double> a(values, 1.0), b(values, 2.0), c(values, 3.0);
    const double seconds = Least(5, [&] {
        for (std::size_t k = 0; k < values; ++k)
            a[k] = b[k] + 0.5 * c[k];
        benchmark::DoNotOptimize(a.data());
    });
    return 24.0 * static_cast<double>(values) / seconds;
}

// One pass of the transforms along x of a current-flow solve on `mesh` (a
// sine transform of cols - 2 values on each row, in place), in seconds.
double RowTransformSeconds(const velmorin::Mesh& mesh) {
    const int n = mesh.cols - 2;
    const int dist = (mesh.cols + 3 + 7) / 8 * 8;
    const auto plan = velmorin::detail::R2rRowsPlan::For(n, mesh.rows, dist, FFTW_RODFT00, true);
    velmorin::detail::FftwArray grid(static_cast<std::size_t>(mesh.rows) * dist);
    std::fill_n(grid.data(), grid.size(), 0.25);
    return Least(5, [&] { plan->Execute(grid.data(), grid.data()); });
}

// One transform of the angle solve on `mesh` (both sides), in seconds.
double GridTransformSeconds(const velmorin::Mesh& mesh) {
    const auto plan =
        velmorin::detail::R2rPlan::For(mesh.rows - 2, mesh.cols - 2, FFTW_RODFT00, FFTW_RODFT00);
    velmorin::detail::FftwArray grid(static_cast<std::size_t>(mesh.rows - 2) * (mesh.cols - 2));
    std::fill_n(grid.data(), grid.size(), 0.25);
    return Least(5, [&] { plan->Execute(grid); });
}

// Memory traffic of the steps besides their transforms, bytes a node (the
// arrays each pass reads and writes, in doubles or, in the multigrid
// cycle, floats):
//   angle basis     per solve: the right-hand side's modes written, the
//                   solution scaled into the grid (read and write) 24
//   bounds point    the rotation of (cos 2psi, sin 2psi) (4 arrays read, 2
//                   written) and the bounds' pass over cos 2psi 56
//   current point   once: the cells' tensors from the angles (8 + 24), the
//                   couplings from the tensors (24 + 48), the first residual
//                   (a product, 64, and r) 176; per iteration the product
//                   64, the update of x and r 48, the tridiagonal solves 48,
//                   r.z 16 and the new direction 24: 200
//   striped point   the same once; per iteration the product, the update,
//                   r.z and the direction 152, and the cycle about 290
//                   (four colour passes each way over half the rows, the
//                   residual, restriction and interpolation, a third more on
//                   the coarser levels)
constexpr double kBasisBytes = 24;
constexpr double kBoundsBytes = 56;
constexpr double kPointBytes = 176;
constexpr double kFilmIterationBytes = 200;
constexpr double kStripedIterationBytes = 152 + 290;

// kind 0: the angle basis; 1: a bounds point; 2: a current-flow point on the
// film; 3: one with the default stripes. On one core (the basis's two solves
// run on two threads from 65,536 nodes on, as they do in a curve).
void BM_PhysicalStepLimit(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(1));
    PhysicalDesign d = DesignWithCells(
        static_cast<int>(state.range(0)),
        kind == 1 ? velmorin::ResistanceMethod::kBounds : velmorin::ResistanceMethod::kCurrent);
    if (kind == 3) d.stripes = velmorin::Stripes{};
    const velmorin::Mesh mesh = velmorin::MeshOf(d);
    const double nodes = static_cast<double>(mesh.Nodes());
    const double bandwidth = Bandwidth(3 * mesh.Nodes());
    const double row_pass = RowTransformSeconds(mesh);
    const int points = kind == 1 ? 101 : 13;
    const std::vector<double> fields = velmorin::EvenFields(points);
    velmorin::CurveOptions one;
    one.threads = 1;
    double measured = 0;
    double limit = 0;
    double iterations = 0;
    for (auto _ : state) {
        const double basis = Least(3, [&] {
            const velmorin::AngleBasis b = velmorin::SolveAngleBasis(d);
            benchmark::DoNotOptimize(b.unit.data());
        });
        if (kind == 0) {
            measured = basis;
            limit = 2 * GridTransformSeconds(mesh) + 2 * kBasisBytes * nodes / bandwidth;
            continue;
        }
        velmorin::PhysicalCurve curve;
        const double whole = Least(2, [&] { curve = velmorin::RunPhysicalCurve(d, fields, one); });
        measured = std::max(whole - basis, 0.0) / points;
        iterations = 0;
        for (const velmorin::PhysicalPoint& p : curve.points)
            iterations += p.iterations;
        iterations /= points;
        if (kind == 1) {
            limit = kBoundsBytes * nodes / bandwidth;
        } else if (kind == 2) {
            limit = kPointBytes * nodes / bandwidth +
                    iterations * (2 * row_pass + kFilmIterationBytes * nodes / bandwidth);
        } else {
            limit = kPointBytes * nodes / bandwidth +
                    iterations * kStripedIterationBytes * nodes / bandwidth;
        }
    }
    SetMesh(state, d);
    const double n = mesh.cols - 2 + 1;
    state.counters["measured_ms"] = measured * 1e3;
    state.counters["limit_ms"] = limit * 1e3;
    state.counters["ratio"] = measured / limit;
    state.counters["iterations"] = iterations;
    state.counters["bandwidth_GBs"] = bandwidth / 1e9;
    // The rows' transforms at 2.5 N log2 N flops each, N = 2 (n + 1).
    state.counters["fft_GFlops"] = mesh.rows * 2.5 * (2 * n) * std::log2(2 * n) / row_pass / 1e9;
}
BENCHMARK(BM_PhysicalStepLimit)
    ->ArgNames({"rows", "kind"})
    ->ArgsProduct({{256, 1024}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Meshes of any size side by side: the default design at `rows` cells
// across the stripe height (2 rows along the track), a power of two beside
// prime counts near it (1021 x 2042 cells: 1021 is prime; so is 257). On one
// core: the angle basis (basis_ns a node, the least of three) and a point of
// a 9-point current-flow curve on the film (point_ns a node; the curve's
// least of two, less its basis), with the solver's iterations a point.
void BM_PhysicalAnyMesh(benchmark::State& state) {
    const PhysicalDesign d =
        DesignWithCells(static_cast<int>(state.range(0)), velmorin::ResistanceMethod::kCurrent);
    const velmorin::Mesh mesh = velmorin::MeshOf(d);
    const double nodes = static_cast<double>(mesh.Nodes());
    const std::vector<double> fields = velmorin::EvenFields(9);
    velmorin::ResourcePool pool(1, velmorin::kMemoryBudgetBytes);
    const velmorin::PoolScope scope(pool);
    double basis = 0;
    double point = 0;
    double iterations = 0;
    for (auto _ : state) {
        basis = Least(3, [&] {
            const velmorin::AngleBasis b = velmorin::SolveAngleBasis(d);
            benchmark::DoNotOptimize(b.unit.data());
        });
        velmorin::PhysicalCurve curve;
        const double whole = Least(2, [&] { curve = velmorin::RunPhysicalCurve(d, fields); });
        point = std::max(whole - basis, 0.0) / static_cast<double>(fields.size());
        iterations = 0;
        for (const velmorin::PhysicalPoint& p : curve.points)
            iterations += p.iterations;
        iterations /= static_cast<double>(fields.size());
    }
    SetMesh(state, d);
    state.counters["basis_ns"] = basis / nodes * 1e9;
    state.counters["point_ns"] = point / nodes * 1e9;
    state.counters["iterations"] = iterations;
}
BENCHMARK(BM_PhysicalAnyMesh)
    ->ArgName("rows")
    ->Arg(256)
    ->Arg(257)
    ->Arg(1024)
    ->Arg(1021)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The peak resident size of a child that runs one curve (bounds: 101 points;
// current flow: 3 points), in MiB.
void BM_PhysicalPeakMemory(benchmark::State& state) {
    const auto method = state.range(1) == 0 ? velmorin::ResistanceMethod::kBounds
                                            : velmorin::ResistanceMethod::kCurrent;
    const PhysicalDesign d = DesignWithCells(static_cast<int>(state.range(0)), method);
    const std::vector<double> fields =
        velmorin::EvenFields(method == velmorin::ResistanceMethod::kBounds ? 101 : 3);
    double peak = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const velmorin::PhysicalCurve curve = velmorin::RunPhysicalCurve(d, fields);
            _exit(curve.points.size() == fields.size() ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not finish its curve");
            break;
        }
        peak = static_cast<double>(usage.ru_maxrss) / 1024;  // KiB -> MiB
    }
    SetMesh(state, d);
    state.counters["peak_MiB"] = peak;
    state.counters["estimate_MiB"] =
        static_cast<double>(velmorin::EstimatedBytes(d, velmorin::MeshOf(d))) / (1 << 20);
}
BENCHMARK(BM_PhysicalPeakMemory)
    ->ArgNames({"rows", "current"})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
