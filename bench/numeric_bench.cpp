// Speed of the kernel library's sweeps, differences and interpolation, in
// grid cells per second (rows x cols per call, the outer ring included), on
// grids of 16 x 32 (the sensor), 256 x 512 and 2048 x 2048 (16 MiB per grid,
// beyond the caches).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "numeric/detail/relax_biased.h"
#include "numeric/gradient.h"
#include "numeric/interpolate.h"
#include "numeric/relax.h"

namespace {

using numeric::CellMask;
using numeric::RowTable;

// Source and destination of one shape in one block each, and an all-zero
// mask, so that every routine writes every cell it may.
struct Bed {
    Bed(int rows, int cols)
        : rows(rows),
          cols(cols),
          source(static_cast<std::size_t>(rows) * cols),
          destination(source.size()),
          mask(source.size(), 0) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (float& v : source) {
            v = value(rng);
        }
        for (float& v : destination) {
            v = value(rng);
        }
        for (int r = 0; r < rows; ++r) {
            source_rows.push_back(&source[static_cast<std::size_t>(r) * cols]);
            destination_rows.push_back(&destination[static_cast<std::size_t>(r) * cols]);
            mask_rows.push_back(&mask[static_cast<std::size_t>(r) * cols]);
        }
    }

    RowTable s() const { return source_rows.data(); }
    RowTable d() const { return destination_rows.data(); }
    CellMask m() const { return mask_rows.data(); }

    int rows;
    int cols;
    std::vector<float> source;
    std::vector<float> destination;
    std::vector<std::uint8_t> mask;
    std::vector<float*> source_rows;
    std::vector<float*> destination_rows;
    std::vector<const std::uint8_t*> mask_rows;
};

template <class Run>
void Kernel(benchmark::State& state, Run run) {
    Bed bed(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        run(bed);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bed.rows * bed.cols);
}

void Shapes(benchmark::internal::Benchmark* b) {
    b->Args({16, 32})->Args({256, 512})->Args({2048, 2048});
}

BENCHMARK_CAPTURE(Kernel, RelaxBiased, [](Bed& b) {
    numeric::RelaxBiased(b.s(), b.d(), b.rows, b.cols, 1.0f, 0.01f);
})->Apply(Shapes);
// RelaxBiased beside the extended formula it is held to, and on each vector
// unit.
BENCHMARK_CAPTURE(Kernel, RelaxBiasedExtended, [](Bed& b) {
    numeric::detail::RelaxBiasedExtended(b.s(), b.d(), b.rows, b.cols, 1.0f, 0.01f);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, RelaxBiasedSse2, [](Bed& b) {
    numeric::detail::RelaxBiasedGuarded(b.s(), b.d(), b.rows, b.cols, 1.0f, 0.01f,
                                        numeric::detail::VectorUnit::kSse2);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, RelaxPlain, [](Bed& b) {
    numeric::RelaxPlain(b.s(), b.d(), b.rows, b.cols);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, RelaxDelta, [](Bed& b) {
    benchmark::DoNotOptimize(numeric::RelaxDelta(b.s(), b.d(), b.rows, b.cols));
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, RelaxOver, [](Bed& b) {
    benchmark::DoNotOptimize(numeric::RelaxOver(b.s(), b.d(), b.rows, b.cols, 0.5f));
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, RelaxMasked, [](Bed& b) {
    numeric::RelaxMasked(b.s(), b.d(), b.m(), b.rows, b.cols);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, RelaxMaskedEdges, [](Bed& b) {
    numeric::RelaxMaskedEdges(b.s(), b.d(), b.m(), b.rows, b.cols);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, GradientMagnitude, [](Bed& b) {
    numeric::GradientMagnitude(b.s(), b.d(), b.m(), b.rows, b.cols);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, GradientAngle, [](Bed& b) {
    numeric::GradientAngle(b.s(), b.d(), b.m(), b.rows, b.cols);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, NegGradientX, [](Bed& b) {
    numeric::NegGradientX(b.s(), b.d(), b.m(), b.rows, b.cols);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, NegGradientY, [](Bed& b) {
    numeric::NegGradientY(b.s(), b.d(), b.m(), b.rows, b.cols);
})->Apply(Shapes);
// Refining in place rewrites the same cells from the same coarse nodes on
// every call. Interpolate2 writes three cells in four, Interpolate8 three in
// 64; both still count every cell of the grid.
BENCHMARK_CAPTURE(Kernel, Interpolate2, [](Bed& b) {
    numeric::Interpolate2(b.d(), b.rows, b.cols);
})->Apply(Shapes);
BENCHMARK_CAPTURE(Kernel, Interpolate8, [](Bed& b) {
    numeric::Interpolate8(b.d(), b.rows, b.cols);
})->Apply(Shapes);

}  // namespace
