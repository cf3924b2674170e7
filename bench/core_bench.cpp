// Speed of the analysis: one sweep, one whole run, and velmorin-cli sweep as
// a whole process.
#include <benchmark/benchmark.h>

#include "app/core/analysis.h"
#include "numeric/relax.h"
#include "tests/child_process.h"

namespace {

void BM_RelaxBiasedSweep16x32(benchmark::State& state) {
    velmorin::SensorGrid a;
    velmorin::SensorGrid b;
    velmorin::SetBoundary(a, 0.5f);
    velmorin::SetBoundary(b, 0.5f);
    for (auto _ : state) {
        numeric::RelaxBiased(a.Rows(), b.Rows(), 16, 32, 1.0f, 0.01f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 14 * 30);
}
BENCHMARK(BM_RelaxBiasedSweep16x32);

// 401 sweeps, the estimate and all 1,072 texts of the table and the box.
void BM_CoreRun(benchmark::State& state) {
    const auto& reset = velmorin::ResetTableTexts();
    benchmark::DoNotOptimize(&reset);
    for (auto _ : state) {
        velmorin::Analysis run = velmorin::RunAnalysis(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(run.resistance_text.data());
    }
}
BENCHMARK(BM_CoreRun)
    ->Arg(100)
    ->Arg(0)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            return *std::max_element(v.begin(), v.end());
                        })
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_CliSweepProcess(benchmark::State& state) {
    velmorin_test::ChildOptions options;
    options.output_path = "/dev/null";
    for (auto _ : state) {
        const velmorin_test::ChildResult r =
            velmorin_test::RunChild({VELMORIN_CLI, "sweep"}, options);
        if (!r.start_error.empty() || r.status != 0) {
            state.SkipWithError("velmorin-cli sweep failed");
            break;
        }
    }
}
BENCHMARK(BM_CliSweepProcess)->Unit(benchmark::kMillisecond);

}  // namespace
