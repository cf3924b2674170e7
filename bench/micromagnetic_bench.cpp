// Speed of the micromagnetic sensor model, side by side in one run.
//   MicromagneticLoop   a loop of 2 x 101 points (-20 to 20 kA/m and back)
//                       of a 4 x 1 um, 20 nm element with hard-bias magnets
//                       (400 kA/m, 1 um, 0.1 um gap), every state relaxed
//                       from the one before and its current flow solved, on
//                       nx x ny cells and `threads` threads (0: as many as
//                       the mesh has use for); counters: evaluations a
//                       point, field evaluations a second, the estimate's
//                       seconds
//   MicromagneticStep   one step of the Inspector's field entry: the state
//                       at the next field (0.4 kA/m on) from the one
//                       before, with its current flow, at 128 x 32 cells
// Goals: the loop at 256 x 64 within 10 s and at 1024 x 256 within 120 s, a
// step at 128 x 32 within 0.2 s.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "micromagnetic/loop_costs.h"
#include "micromagnetic/sensor_loop.h"
#include "support/resource_pool.h"

namespace {

using namespace velmorin::micromagnetic;

MicromagneticDesign BenchElement(double width_um, double height_um, int nx) {
    MicromagneticDesign d;
    d.track_width = width_um * 1e-6;
    d.stripe_height = height_um * 1e-6;
    d.cell = d.track_width / nx;
    d.hard_bias = HardBias{.remanence = 400e3, .length = 1e-6, .gap = 0.1e-6};
    return d;
}

void BM_MicromagneticLoop(benchmark::State& state) {
    const int nx = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(2));
    const MicromagneticDesign d = BenchElement(4, 4.0 * state.range(1) / nx, nx);
    const LoopRange range{};  // -20 to 20 kA/m, 101 points each way
    long evaluations = 0;
    for (auto _ : state) {
        LoopOptions options;
        options.threads = threads;
        const SensorLoop loop = RunSensorLoop(d, range, options);
        evaluations = 0;
        for (const StatePoint& p : loop.points)
            evaluations += p.evaluations;
        benchmark::DoNotOptimize(loop.points.back().resistance_ohm);
    }
    const ElementMesh mesh = ElementMeshOf(d);
    state.counters["cells"] = static_cast<double>(mesh.Cells());
    // The threads asked for; the loop takes no more than its pool's cores.
    state.counters["threads"] =
        std::min(threads > 0 ? threads : UsefulThreads(mesh), velmorin::CurrentPool().Cores());
    state.counters["evaluations_per_point"] = static_cast<double>(evaluations) / 202;
    state.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["estimate_s"] = LoopWork(d, 202).Seconds();
}
BENCHMARK(BM_MicromagneticLoop)
    ->ArgNames({"nx", "ny", "threads"})
    ->Args({256, 64, 0})
    ->Args({256, 64, 4})
    ->Args({1024, 256, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_MicromagneticStep(benchmark::State& state) {
    const MicromagneticDesign d = BenchElement(2, 0.5, 128);
    SensorState sensor(d, UsefulThreads(ElementMeshOf(d)));
    double field = 0;
    sensor.Step(field, velmorin::magnetics::Branch::kUp);
    long steps = 0;
    for (auto _ : state) {
        field += 400;  // A/m, an Inspector field entry's step of 0.4 kA/m
        if (field > 20e3) field = -20e3;
        benchmark::DoNotOptimize(sensor.Step(field, velmorin::magnetics::Branch::kUp));
        ++steps;
    }
    state.counters["cells"] = static_cast<double>(ElementMeshOf(d).Cells());
}
BENCHMARK(BM_MicromagneticStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(101);

}  // namespace
