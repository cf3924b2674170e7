// The biased sweep, computed in double precision four cells at a time and
// guarded against the extended-precision formula.
//
// Every cell is defined as fl32(n), with n the extended evaluation of
//   s = ((a + b) + c) + d,  h = 0.25 s,  t = h - bias,  p = t * rate,  n = h - p
// (a, b, c, d the four neighbours, single precision; every operation rounded
// to a 64-bit significand). The fast path evaluates the same expression in
// double precision, giving N, and stores fl32(N) only where it can prove that
// fl32(N) == fl32(n). The proof, for one cell:
//
// 1. No operation of either evaluation leaves the normal range. Floats are
//    multiples of 2^-149 below 2^128, so every sum is 0 or at least 2^-151 in
//    magnitude and at most 2^130, h - bias likewise, and |t * rate| lies
//    between 2^-300 and 2^258: far inside both the double and the extended
//    range. Multiplying by 0.25 is exact. So each rounding obeys
//    |fl(x) - x| <= w |fl(x)|, with w = 2^-53 for double and 2^-64 for
//    extended; non-finite inputs are left to step 4.
//
// 2. With e1..e6 the rounding errors of the six operations and hats marking
//    exact values, the errors propagate linearly:
//      h - ĥ = (e1 + e2 + e3) / 4
//      n - n̂ = (1 - rate)(h - ĥ) - rate e4 - e5 + e6.
//    Let M = |a| + |b| + |c| + |d| and Q = M/4 + |bias|. Every partial sum is
//    at most M(1 + w)^3, |t| <= Q(1 + w)^4, |p| <= |rate| Q(1 + w)^5 and
//    |n| <= (M/4 + |rate| Q)(1 + w)^6, hence
//      |n - n̂| <= w (1 + w)^6 ((3|1 - rate| + 1)/4 M + 3 |rate| Q).
//    The same holds for N with its own w. With G >= max(|a|, |b|, |c|, |d|),
//    so M <= 4G, the two together give
//      |N - n| <= (2^-53 + 2^-64)(1 + 2^-53)^6
//                   ((3|1 - rate| + 1 + 3|rate|) G + 3 |rate| |bias|).
//    The sweep takes G per row, the largest magnitude of the cells that row's
//    stencils read, and rounds the bound up by a factor 1 + 2^-38, which
//    covers (1 + 2^-53)^6 and every rounding in forming the bound itself.
//    Call the result `slack`.
//
// 3. Let F = fl32(N). For every finite non-zero float F the nearest value
//    that rounds elsewhere (a midpoint between floats, or the overflow
//    threshold above FLT_MAX) lies at least |F| 2^-25 away: a half spacing is
//    2^(e-24) for F in [2^e, 2^(e+1)), the spacing below 2^e is half that, and
//    among subnormals the half spacing 2^-150 exceeds |F| 2^-25. So if
//      |N - F| + slack < |F| 2^-25
//    then n lies strictly inside the interval of values that round to F, and
//    fl32(n) == F. N - F is exact (Sterbenz: N is within a factor 2 of F), 2^-25
//    scales exactly, and rounding is monotone, so the test evaluated in double
//    only accepts when the exact inequality holds.
//
// 4. The test fails, and the cell is recomputed in extended precision, when
//    F is zero (the sign of a zero is left to the formula), infinite or NaN,
//    when any neighbour is infinite or NaN (N is then infinite or NaN), and
//    when N lies within slack of a rounding boundary: a tie or near-tie.
//
// The proof assumes round-to-nearest without flush-to-zero in the SSE unit and
// an x87 unit at 64-bit precision, rounding to nearest; a call made in any
// other mode takes the extended formula throughout. It also assumes that no
// cell read is written during the call: where source and destination
// overlap (an in-place sweep, where cells see values written earlier in the
// same sweep), the whole call takes the extended formula in traversal order.
#include "numeric/detail/relax_biased.h"

#include <fpu_control.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/detail/sweep_frame.h"

namespace numeric::detail {
namespace {

// Four cells in flight. On SSE2 the compiler splits each vector in two. The
// helpers that pass these vectors are always inlined, so the warning about
// their calling convention without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
constexpr int kLanes = 4;
using Doubles = double __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
using Lanes = std::int64_t __attribute__((vector_size(32)));

// One cell of the biased sweep by the extended formula.
inline float BiasedCell(const Stencil& s, Extended bias, Extended rate) {
    const Extended h = s.Average();
    return static_cast<float>(h - (h - bias) * rate);
}

// The same, kept out of the vector loop: the guard rarely needs it.
[[gnu::noinline, gnu::cold]] float BiasedCellOutOfLine(const Stencil& s, Extended bias,
                                                       Extended rate) {
    return BiasedCell(s, bias, rate);
}

// What one call needs besides the grids.
struct Constants {
    double bias;
    double rate;
    Extended extended_bias;
    Extended extended_rate;
    // slack = per_magnitude * G + fixed bounds |N - n| for a row whose
    // stencils read nothing larger than G in magnitude.
    double per_magnitude;
    double fixed;
};

Constants ConstantsFor(float bias, float rate) {
    constexpr Extended kUnits = (0x1p-53L + 0x1p-64L) * (1.0L + 0x1p-38L);
    const Extended b = bias;
    const Extended k = rate;
    return Constants{
        .bias = bias,
        .rate = rate,
        .extended_bias = b,
        .extended_rate = k,
        .per_magnitude =
            static_cast<double>(kUnits * (3.0L * std::fabs(1.0L - k) + 1.0L + 3.0L * std::fabs(k))),
        .fixed = static_cast<double>(kUnits * 3.0L * std::fabs(k) * std::fabs(b)),
    };
}

// The vector code, compiled twice from one text: for AVX2, chosen at run time,
// and for the SSE2 that every x86-64 CPU has. Each copy brings its own
// widening of four floats (GCC splits __builtin_convertvector in two even for
// AVX) and its own test that all four lanes passed the guard.
namespace avx2 {
#pragma GCC push_options
#pragma GCC target("avx2")

[[gnu::always_inline]] inline Doubles Widen(Floats f) {
    return reinterpret_cast<Doubles>(_mm256_cvtps_pd(reinterpret_cast<__m128>(f)));
}

[[gnu::always_inline]] inline bool AllProven(Lanes proven) {
    return _mm256_movemask_pd(reinterpret_cast<__m256d>(proven)) == 0xF;
}

#include "numeric/detail/guarded_rows.h"

#pragma GCC pop_options
}  // namespace avx2

namespace sse2 {

[[gnu::always_inline]] inline Doubles Widen(Floats f) {
    return __builtin_convertvector(f, Doubles);
}

[[gnu::always_inline]] inline bool AllProven(Lanes proven) {
    using Half = std::int64_t __attribute__((vector_size(16)));
    const Half both = __builtin_shufflevector(proven, proven, 0, 1) &
                      __builtin_shufflevector(proven, proven, 2, 3);
    return _mm_movemask_pd(reinterpret_cast<__m128d>(both)) == 0x3;
}

#include "numeric/detail/guarded_rows.h"

}  // namespace sse2

// Round-to-nearest without flush-to-zero or denormals-are-zero in the SSE
// unit, and 64-bit precision with round-to-nearest in the x87 unit: the modes
// the proof is made for.
bool DefaultFloatingPointModes() {
    constexpr unsigned kMxcsrRounding = 0x6000;
    constexpr unsigned kMxcsrFlushToZero = 0x8000;
    constexpr unsigned kMxcsrDenormalsAreZero = 0x0040;
    if ((_mm_getcsr() & (kMxcsrRounding | kMxcsrFlushToZero | kMxcsrDenormalsAreZero)) != 0) {
        return false;
    }
    fpu_control_t x87;
    _FPU_GETCW(x87);
    constexpr fpu_control_t kPrecision = 0x0300;  // 11: 64-bit significand
    constexpr fpu_control_t kRounding = 0x0C00;   // 00: to nearest
    return (x87 & (kPrecision | kRounding)) == kPrecision;
}

// Byte addresses [lo, hi) covering a set of rows.
struct Span {
    std::uintptr_t lo = UINTPTR_MAX;
    std::uintptr_t hi = 0;

    void Add(std::uintptr_t first, std::ptrdiff_t cells) {
        lo = std::min(lo, first);
        hi = std::max(hi, first + static_cast<std::uintptr_t>(cells) * sizeof(float));
    }
    bool Meets(const Span& other) const { return lo < other.hi && other.lo < hi; }
};

std::uintptr_t AddressOf(const float* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Whether the guarded rows may run: source entries 0 to rows-3 equally spaced
// (the carried row maxima rely on it), and no destination cell written inside
// the rows read from the source.
bool RowsApart(RowTable source, RowTable destination, int rows, int cols) {
    const std::ptrdiff_t stride = source[1] - source[0];
    const std::uintptr_t step = static_cast<std::uintptr_t>(stride) * sizeof(float);
    const std::uintptr_t first = AddressOf(source[0]);
    Span read;
    Span written;
    for (int i = 0; i <= rows - 3; ++i) {
        const std::uintptr_t at = AddressOf(source[i]);
        if (at != first + static_cast<std::uintptr_t>(i) * step) return false;
        read.Add(at, cols);
        read.Add(at + 2 * step, cols);
        written.Add(AddressOf(destination[i]) + step + sizeof(float), cols - 2);
    }
    return !read.Meets(written);
}

}  // namespace

void RelaxBiasedExtended(RowTable source, RowTable destination, int rows, int cols, float bias,
                         float rate) {
    const Extended b = bias;
    const Extended k = rate;
    SweepInterior(source, destination, rows, cols,
                  [b, k](const Stencil& s) { *s.out = BiasedCell(s, b, k); });
}

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

VectorUnit FastestVectorUnit() {
    return CpuHasAvx2() ? VectorUnit::kAvx2 : VectorUnit::kSse2;
}

int RelaxBiasedGuarded(RowTable source, RowTable destination, int rows, int cols, float bias,
                       float rate, VectorUnit unit) {
    if (rows < 3 || cols < 3) return 0;
    if (cols - 2 < kLanes || !std::isfinite(bias) || !std::isfinite(rate) ||
        !DefaultFloatingPointModes() || !RowsApart(source, destination, rows, cols)) {
        RelaxBiasedExtended(source, destination, rows, cols, bias, rate);
        return (rows - 2) * (cols - 2);
    }
    const Constants k = ConstantsFor(bias, rate);
    return unit == VectorUnit::kAvx2 ? avx2::GuardedRows(source, destination, rows, cols, k)
                                     : sse2::GuardedRows(source, destination, rows, cols, k);
}

}  // namespace numeric::detail
