// How much work a run is, before it starts, and about how long it takes.
//
// Units. The exact model counts cell updates: one sweep of a rows x cols grid
// is rows x cols of them, so a run at one field is rows x cols x sweeps, and
// a curve or the metrics that times its fields (points). The physical
// model's steps are counted in the same units, each step as many as the
// sweeps would update in the time the step takes, from its time per node of
// its mesh on one core (bench/physical_bench, PhysicalStepCost, meshes of
// 8,000 to 130,000 nodes, the machine busy):
//   the angle basis    the two direct solves and the cells' model, once a
//                      mesh: 32 to 65 ns a node (47 to 54 with stripes)
//   a bounds point     the bounds at one field: 2.8 to 3 ns a node
//   a current point    the cells' tensors and a warm-started current-flow
//                      solve at one field: 145 to 235 ns a node on the
//                      film (four iterations of the transform-
//                      preconditioned solve), 175 to 240 with shorting
//                      stripes (seven of the multigrid one)
// The estimate is of one core: a curve's chunks and the threads inside a
// solve on more cores take less (the progress line measures the run as it
// goes). The first current-flow solve of a curve's chunk starts from a linear
// potential and takes a few more iterations than a warm one: on the largest
// mesh the budget allows (2049 x 4097 nodes) about 5 s on the film.
// The exact model with current flow adds a current point per field on its
// grid. A run handed a watch (run_watch.h) adds these units as its steps
// end: a run that ends has added exactly Work(...).units.
//
// Rate. The biased sweep's speed on one core of the development machine
// (bench/core_bench, BM_SweepRate): 1.3e9 to 1.6e9 cell updates a second on
// grids that fit the caches (16 x 32, 256 x 512), 0.8e9 to 0.93e9 at 4096 x
// 4096, where two grids of 64 MiB each stream from memory; the lower figures
// with the machine busy. Seconds() is an
// estimate, within a factor of two or so on a machine like it (a study's
// designs run on several cores at once); the progress line measures the run
// itself as it goes.
//
// Totals are doubles: the largest run the limits allow, 4096 x 4096 cells,
// 2147483647 sweeps at 10001 points, is 3.6e20 cell updates, beyond 2^64.
#pragma once

#include <cstdint>
#include <string>

#include "physical/physical_model.h"

namespace velmorin {

// Cell updates a second, and on grids of more than kCachedCells cells.
inline constexpr double kCellUpdatesPerSecond = 1.3e9;
inline constexpr double kLargeGridCellUpdatesPerSecond = 0.8e9;
inline constexpr double kCachedCells = 1 << 20;

// Seconds per node of the physical steps.
inline constexpr double kAngleBasisSecondsPerNode = 50e-9;
inline constexpr double kStripedAngleBasisSecondsPerNode = 55e-9;
inline constexpr double kBoundsPointSecondsPerNode = 5e-9;
inline constexpr double kCurrentPointSecondsPerNode = 200e-9;
inline constexpr double kStripedCurrentPointSecondsPerNode = 230e-9;

// Runs expected to take longer than this show their progress on a terminal.
inline constexpr double kProgressAfterSeconds = 2;

struct Work {
    double units = 0;
    double seconds = 0;

    double Seconds() const { return seconds; }
    Work& operator+=(const Work& more) {
        units += more.units;
        seconds += more.seconds;
        return *this;
    }
};

// The work of a step of `units` units: its time at kCellUpdatesPerSecond.
Work StepWork(std::uint64_t units);

// The units of one physical step on `mesh`, as a watched run adds them.
std::uint64_t AngleBasisUnits(const Mesh& mesh, bool stripes);
std::uint64_t BoundsPointUnits(const Mesh& mesh);
std::uint64_t CurrentPointUnits(const Mesh& mesh, bool stripes);

// A physical curve of `fields` fields on `mesh`: the angle basis and a point
// each.
Work PhysicalCurveWork(const PhysicalDesign& design, const Mesh& mesh, int fields);

// A mesh convergence study of `levels` levels, `fields` fields each.
Work ConvergenceWork(const PhysicalDesign& design, int levels, int fields);

}  // namespace velmorin
