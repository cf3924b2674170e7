// Speed of design studies: the metrics of one 16 x 32 design (101 runs), a
// study of 1,000 designs on one and on two threads, and a physical study of
// 36 designs on 1, 2, 4 and 8 (wall time; the ratio of two is the speed-up on
// this machine; cpu_s the process's CPU time, user and system, of a run,
// cores_used that over the wall time (below the jobs where the machine's
// other work took cores from the study), and busiest_s the most CPU time one
// of the study's threads spent in its designs: the study's time on a machine
// that gave each thread a core).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "design/metrics.h"
#include "study/study.h"

namespace {

void BM_DesignMetrics16x32(benchmark::State& state) {
    for (auto _ : state) {
        const velmorin::Metrics m = velmorin::DesignMetrics(velmorin::DesignCase{});
        benchmark::DoNotOptimize(m.resistance_at_zero);
    }
    state.SetItemsProcessed(state.iterations() * velmorin::kDefaultPoints);
}
BENCHMARK(BM_DesignMetrics16x32)->Unit(benchmark::kMillisecond);

// 1,000 designs of 16 x 32: biases 0.6 to 1.5, rates 0.01 to 0.1, 201, 401
// or 601 sweeps (so that designs differ in cost), 11 field steps each.
const velmorin::Study& ThousandDesigns() {
    static const velmorin::Study study = [] {
        const auto tenths = [](int k) {
            return std::to_string(k / 10) + "." + std::to_string(k % 10);
        };
        const auto hundredths = [](int k) { return (k < 10 ? "0.0" : "0.") + std::to_string(k); };
        std::string text = "bias,rate,sweeps,points\n";
        for (int i = 0; i < 1000; ++i) {
            text += tenths(6 + i % 10) + "," + hundredths(1 + (i / 10) % 10) + "," +
                    std::to_string(201 + 200 * (i % 3)) + ",11\n";
        }
        velmorin::Checked<velmorin::Study> parsed = velmorin::ParseStudy(text);
        if (!parsed.ok()) std::abort();
        return parsed.Value();
    }();
    return study;
}

void BM_Study1000(benchmark::State& state) {
    const velmorin::Study& study = ThousandDesigns();
    velmorin::StudyRun run;
    run.jobs = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    run.write = [&](std::string_view row) {
        bytes += row.size();
        return true;
    };
    for (auto _ : state) {
        if (!velmorin::RunStudy(study, run)) state.SkipWithError("the study stopped");
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Study1000)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// 36 physical designs of 101 current-flow points each at the default cell:
// track widths 3, 4 and 5 um, stripe heights 1.5, 2 and 2.5 um, bias angles
// 30 to 60 degrees (31 x 61 to 51 x 101 nodes).
const velmorin::Study& PhysicalDesigns() {
    static const velmorin::Study study = [] {
        std::string text = "track-width,stripe-height,bias-angle\n";
        for (const char* w : {"3um", "4um", "5um"}) {
            for (const char* h : {"1.5um", "2um", "2.5um"}) {
                for (const char* b : {"30deg", "40deg", "50deg", "60deg"})
                    text += std::string(w) + "," + h + "," + b + "\n";
            }
        }
        const velmorin::Checked<velmorin::Study> parsed = velmorin::ParseStudy(text);
        if (!parsed.ok()) std::abort();
        return parsed.Value();
    }();
    return study;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_PhysicalStudy36(benchmark::State& state) {
    const velmorin::Study& study = PhysicalDesigns();
    velmorin::StudyRun run;
    run.jobs = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    run.write = [&](std::string_view row) {
        bytes += row.size();
        return true;
    };
    std::mutex lock;
    std::map<std::thread::id, double> spent;  // per thread, in its designs
    run.run = [&](const velmorin::SensorDesign& design) {
        const double start = ThreadCpuSeconds();
        velmorin::SensorMetrics metrics = velmorin::StudyMetrics(design);
        const std::scoped_lock held(lock);
        spent[std::this_thread::get_id()] += ThreadCpuSeconds() - start;
        return metrics;
    };
    double cpu = 0;
    double wall = 0;
    double busiest = 0;
    for (auto _ : state) {
        spent.clear();
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (!velmorin::RunStudy(study, run)) state.SkipWithError("the study stopped");
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - before;
        for (const auto& [thread, seconds] : spent)
            busiest = std::max(busiest, seconds);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["cores_used"] = wall > 0 ? cpu / wall : 0;
    state.counters["busiest_s"] = busiest;
    state.SetItemsProcessed(state.iterations() * 36);
}
BENCHMARK(BM_PhysicalStudy36)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
