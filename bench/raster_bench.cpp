// Speed of the raster routines. The whole-block routines are timed against
// the C library call that writes the same bytes, both in the same iteration
// on the same memory, and report the ratio (library time / routine time; 1.0
// is parity, above 1 faster). Lines report pixels per second, the histogram
// and the remap bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/blocks.h"
#include "raster/draw.h"
#include "raster/measure.h"

namespace {

// A square picture in one block, bottom row at entry 0, stride = width.
struct Picture {
    explicit Picture(int size, std::uint8_t fill = 0)
        : size(size), bytes(static_cast<std::size_t>(size) * size, fill), table(size) {
        for (int y = 0; y < size; ++y)
            table[y] = bytes.data() + static_cast<std::size_t>(y) * size;
    }
    int size;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t*> table;
    raster::RowTable Rows() const { return table.data(); }
    std::uint8_t* Block() { return bytes.data(); }
    std::size_t BlockSize() const { return bytes.size(); }
};

using Clock = std::chrono::steady_clock;

// Runs routine and reference alternately; reports the ratio of their times
// and the routine's speed in bytes per second.
template <class Routine, class Reference>
void Compare(benchmark::State& state, std::size_t bytes, Routine routine, Reference reference,
             const char* ratio_name) {
    Clock::duration routine_time{}, reference_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        routine();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        reference();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        routine_time += t1 - t0;
        reference_time += t2 - t1;
    }
    state.counters[ratio_name] = std::chrono::duration<double>(reference_time).count() /
                                 std::chrono::duration<double>(routine_time).count();
    state.counters["routine_bytes_per_second"] =
        benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()) /
                           std::chrono::duration<double>(routine_time).count());
}

void BM_ClearRows(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)), 1);
    Compare(
        state, p.BlockSize(), [&] { raster::ClearRows(p.Rows(), p.size); },
        [&] { std::memset(p.Block(), 0, p.BlockSize()); }, "vs_memset");
}

void BM_FillBlock(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)));
    Compare(
        state, p.BlockSize(), [&] { raster::FillBlock(p.Rows(), p.size, 0x5A); },
        [&] { std::memset(p.Block(), 0x5A, p.BlockSize()); }, "vs_memset");
}

void BM_CopyBlock(benchmark::State& state) {
    Picture src(static_cast<int>(state.range(0)), 3), dst(src.size);
    Compare(
        state, src.BlockSize(), [&] { raster::CopyBlock(src.Rows(), dst.Rows(), src.size); },
        [&] { std::memcpy(dst.Block(), src.Block(), src.BlockSize()); }, "vs_memcpy");
}

// MoveBlock writes twice the bytes that memcpy writes (the destination and the
// emptied source), so it is also shown against memcpy followed by memset.
void BM_MoveBlock(benchmark::State& state) {
    Picture src(static_cast<int>(state.range(0)), 3), dst(src.size);
    Compare(
        state, src.BlockSize(), [&] { raster::MoveBlock(src.Rows(), dst.Rows(), src.size, 0); },
        [&] { std::memcpy(dst.Block(), src.Block(), src.BlockSize()); }, "vs_memcpy");
}

void BM_MoveBlockVsCopyAndClear(benchmark::State& state) {
    Picture src(static_cast<int>(state.range(0)), 3), dst(src.size);
    Compare(
        state, src.BlockSize(), [&] { raster::MoveBlock(src.Rows(), dst.Rows(), src.size, 0); },
        [&] {
            std::memcpy(dst.Block(), src.Block(), src.BlockSize());
            std::memset(src.Block(), 0, src.BlockSize());
        },
        "vs_memcpy_memset");
}

BENCHMARK(BM_ClearRows)->Arg(400)->Arg(4096);
BENCHMARK(BM_FillBlock)->Arg(400)->Arg(4096);
BENCHMARK(BM_CopyBlock)->Arg(400)->Arg(4096);
BENCHMARK(BM_MoveBlock)->Arg(400)->Arg(4096);
BENCHMARK(BM_MoveBlockVsCopyAndClear)->Arg(400)->Arg(4096);

// Lines whose longer extent is `length` pixels, in directions spread over the
// full circle, from the centre of a picture that holds them all.
void BM_DrawLine(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    const int centre = length + 8;
    Picture p(2 * centre);
    struct Line {
        int x0, y0, x1, y1;
    };
    std::vector<Line> lines;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> minor(-length, length), side(0, 3);
    for (int i = 0; i < 1024; ++i) {
        const int m = minor(rng);
        const int s = side(rng);
        const int dx = s == 0 ? length : s == 1 ? -length : m;
        const int dy = s == 2 ? length : s == 3 ? -length : m;
        lines.push_back({centre, centre, centre + dx, centre + dy});
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Line& l = lines[i++ & 1023];
        raster::DrawLine(p.Rows(), l.x0, l.y0, l.x1, l.y1, 7);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * length);  // pixels
}
BENCHMARK(BM_DrawLine)->Arg(8)->Arg(400);

void BM_HistImage(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)));
    std::mt19937 rng(2);
    for (auto& b : p.bytes)
        b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint32_t> hist(256);
    for (auto _ : state) {
        raster::HistImage(p.Rows(), hist.data(), p.size, p.size);
        benchmark::DoNotOptimize(hist.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(p.BlockSize()));
}
BENCHMARK(BM_HistImage)->Arg(400)->Arg(4096);

void BM_RemapBlock(benchmark::State& state) {
    Picture src(static_cast<int>(state.range(0))), dst(src.size);
    std::mt19937 rng(3);
    for (auto& b : src.bytes)
        b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    for (auto _ : state) {
        raster::RemapBlock(src.Rows(), dst.Rows(), table.data(), src.size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(src.BlockSize()));
}
BENCHMARK(BM_RemapBlock)->Arg(400)->Arg(4096);

}  // namespace
